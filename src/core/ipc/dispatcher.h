// Dispatcher: runs a call's command from the command table.
//
// handle() matches the name exactly. A synchronous command is decoded and run on the calling thread
// (the main thread) before handle() returns; any other command becomes a task of the runtime and
// handle() returns at once, decoding nothing on the calling thread. A deferred command's task only
// starts its work; the call is answered when that work answers its Responder. Every handled call is answered
// exactly once through its reply. A body that throws answers the exception's text; an exception that
// unwinds through a held Guarded lock marks that lock failed.
//
// Thread safety: handle() may be called from any thread; the table is read-only after construction.
//
// Lifetime: the Dispatcher, and the App given to its constructor, outlive every call in flight: a
// call that became a task holds references to its command row and to the App until its reply has
// run. The call's own payload, caller and reply are moved into the task, so the Call passed to
// handle() may go away as soon as handle() returns.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ipc/command.h"

namespace quarn {

struct Call {
  std::string name;
  Payload payload;
  Caller caller;
  std::function<void(Result)> reply;
};

class Dispatcher {
 public:
  Dispatcher(std::vector<Command> table, platform::App& app);

  // True when the call belongs to a command of the table (its reply is then taken); false leaves the
  // call and its reply to the caller, which answers not_found_text().
  bool handle(Call& call);

  bool knows(std::string_view name) const;
  // The table's row of that name, or nullptr; valid as long as the Dispatcher.
  const Command* find(std::string_view name) const;
  std::vector<std::string> names() const;

  static std::string not_found_text(std::string_view name);

 private:
  static Result run(const Command& command, platform::App& app, const Caller& caller, const Payload& payload);
  static void start(const Command& command, platform::App& app, const Caller& caller, const Payload& payload,
                    const Responder& responder);
  std::vector<Command> table_;
  std::unordered_map<std::string, std::size_t> index_;
  platform::App& app_;
};

}  // namespace quarn
