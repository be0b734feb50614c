// IpcRouter: the road of one page call. The permission table is checked first (a refused call has
// no effect anywhere); then the shell's facility commands ("plugin:<group>|<command>") or the
// dispatcher of the application's commands take it; a granted name that neither knows answers
// "Command <name> not found".
//
// Thread safety: handle() runs on the main thread (synchronous commands run there); replies may come
// from any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/ipc/dispatcher.h"
#include "platform/shell.h"

namespace quarn {

class IpcRouter {
 public:
  IpcRouter(std::vector<Command> facilities, std::vector<Command> commands, platform::App& app);

  void handle(platform::IpcRequest request, platform::IpcReply reply);

  // The call's name and arguments from the request: the percent-decoded path without its "/", and the
  // body as one JSON object (an empty body is {}; "application/octet-stream" is a raw-bytes payload).
  static std::string command_name(const platform::IpcRequest& request);
  static std::expected<Payload, std::string> payload(const platform::IpcRequest& request);

 private:
  Dispatcher facilities_;
  Dispatcher commands_;
};

}  // namespace quarn
