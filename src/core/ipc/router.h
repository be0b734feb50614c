// IpcRouter: the road of one page call. The permission table is checked first (a refused call has
// no effect anywhere); then the shell's facility commands ("plugin:<group>|<command>") or the
// dispatcher of the application's commands take it; a granted name that neither knows answers
// "Command <name> not found".
//
// Thread safety: handle() runs on the main thread (synchronous commands run there); replies may come
// from any thread.
//
// Lifetime: the router, and the App given to it, outlive every call it handled until that call's reply
// has run (its dispatchers' tasks hold references to both).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/ipc/dispatcher.h"
#include "platform/shell.h"

namespace quarn {

inline constexpr int kMaxArgumentDepth = 512;

class IpcRouter {
 public:
  IpcRouter(std::vector<Command> facilities, std::vector<Command> commands, platform::App& app);

  void handle(platform::IpcRequest request, platform::IpcReply reply);

  // The call's name and arguments from the request: the percent-decoded path without its "/", and the
  // body as one JSON object (an empty body is {}; "application/octet-stream" is a raw-bytes payload).
  //
  // A body that is not JSON answers "the call's arguments are not valid JSON". No argument may nest
  // arrays and objects deeper than kMaxArgumentDepth levels (a scalar is level 0, `[]` level 1): copying
  // a value and dump() recurse once per level, so a deeper one would overflow the stack of whichever
  // thread touched it. From the first array or object that is too deep on, the parse keeps nothing,
  // and the call is refused before anything copies or serialises it, with
  //   invalid args `<key>` for command `<command>`: nested deeper than 512 levels
  // (<key> the top-level key the value sits under), or, for a body that is not a JSON object,
  //   the call's arguments are nested deeper than 512 levels
  //
  // With a bytes_key (the command row's), an array under that top-level key is decoded during the
  // parse straight into Payload::byte_argument (at most bytes_limit elements kept, all counted; the
  // first element that is not an integer 0 to 255 recorded as Args::bytes words it), and the document
  // holds the other arguments only. Any other value under that key stays in the document.
  static std::string command_name(const platform::IpcRequest& request);
  static std::expected<Payload, std::string> payload(const platform::IpcRequest& request,
                                                     std::string_view bytes_key = {}, std::size_t bytes_limit = 0);

 private:
  Dispatcher facilities_;
  Dispatcher commands_;
};

}  // namespace quarn
