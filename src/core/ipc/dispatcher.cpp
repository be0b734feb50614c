/*
 * Routes each call to its command row and brings the outcome back through the call's reply. The
 * constructor indexes the table by name; handle() looks the row up and, depending on its mode,
 * runs the body in place or moves the call into a runtime task. run() and start() turn exceptions
 * into error results, so none from a body reaches the runtime. Deferred commands answer through a
 * Responder, whose copies share one State that lets a single answer through.
 */
#include "core/ipc/dispatcher.h"

#include <format>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace quarn {

Dispatcher::Dispatcher(std::vector<Command> table, platform::App& app) : table_(std::move(table)), app_(app) {
  for (std::size_t i = 0; i < table_.size(); ++i) {
    // The index stores positions in table_, which does not change afterwards, so row references
    // held by tasks stay valid.
    if (!index_.emplace(table_[i].name, i).second)
      throw std::logic_error("command registered twice: " + table_[i].name);
  }
}

std::string Dispatcher::not_found_text(std::string_view name) { return std::format("Command {} not found", name); }

bool Dispatcher::knows(std::string_view name) const { return index_.contains(std::string(name)); }

const Command* Dispatcher::find(std::string_view name) const {
  auto it = index_.find(std::string(name));
  return it == index_.end() ? nullptr : &table_[it->second];
}

std::vector<std::string> Dispatcher::names() const {
  std::vector<std::string> out;
  for (const auto& c : table_) out.push_back(c.name);
  return out;
}

Result Dispatcher::run(const Command& command, platform::App& app, const Caller& caller, const Payload& payload) {
  try {
    // Arguments are decoded only as the body asks for them, so an ArgError can arise midway;
    // bodies should read their arguments before they cause effects.
    Invocation invocation{app, caller, Args(command.name, payload)};
    return command.run(invocation);
  } catch (const ArgError& e) {
    return std::unexpected(e.text());
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  } catch (...) {
    return std::unexpected(std::string("command failed unexpectedly"));
  }
}

struct Responder::State {
  std::mutex mutex;
  std::function<void(Result)> reply;
  bool done = false;
  // Runs on whichever thread drops the last copy, so no lock is needed. The reply must not throw
  // here, because a destructor is noexcept.
  ~State() {
    if (!done && reply) reply(std::unexpected(std::string("the command ended without an answer")));
  }
};

Responder::Responder(std::function<void(Result)> reply) : state_(std::make_shared<State>()) {
  state_->reply = std::move(reply);
}

void Responder::answer(Result result) const {
  std::function<void(Result)> reply;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->done) return;
    state_->done = true;
    // Moved out under the lock but called after it is released, so a reply that uses the same
    // Responder does not deadlock on the mutex.
    reply = std::move(state_->reply);
  }
  if (reply) reply(std::move(result));
}

bool Responder::answered() const {
  std::lock_guard lock(state_->mutex);
  return state_->done;
}

void Dispatcher::start(const Command& command, platform::App& app, const Caller& caller, const Payload& payload,
                       const Responder& responder) {
  try {
    Invocation invocation{app, caller, Args(command.name, payload)};
    command.start(invocation, responder);
  } catch (const ArgError& e) {
    // If the work already answered before throwing, answer() drops this error and the first answer
    // stands.
    responder.answer(std::unexpected(e.text()));
  } catch (const std::exception& e) {
    responder.answer(std::unexpected(std::string(e.what())));
  } catch (...) {
    responder.answer(std::unexpected(std::string("command failed unexpectedly")));
  }
}

bool Dispatcher::handle(Call& call) {
  auto it = index_.find(call.name);
  // The call has not been moved from yet, so the caller can still use its reply.
  if (it == index_.end()) return false;
  const Command& command = table_[it->second];
  if (command.mode == Mode::sync) {
    call.reply(run(command, app_, call.caller, call.payload));
    return true;
  }
  // The task may outlive the caller's Call, so it takes over the contents; copies of the task
  // share this one object. `command` refers to the table and is unaffected by the move.
  auto owned = std::make_shared<Call>(std::move(call));
  if (command.mode == Mode::deferred) {
    app_.runtime().spawn([&command, &app = app_, owned] {
      start(command, app, owned->caller, owned->payload, Responder(std::move(owned->reply)));
    });
    return true;
  }
  auto task = [&command, &app = app_, owned] { owned->reply(run(command, app, owned->caller, owned->payload)); };
  if (command.mode == Mode::blocking)
    app_.runtime().spawn_blocking(std::move(task));
  else
    app_.runtime().spawn(std::move(task));
  return true;
}

}  // namespace quarn
