#include "core/ipc/dispatcher.h"

#include <format>
#include <memory>
#include <stdexcept>

namespace quarn {

Dispatcher::Dispatcher(std::vector<Command> table, platform::App& app) : table_(std::move(table)), app_(app) {
  for (std::size_t i = 0; i < table_.size(); ++i) {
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

bool Dispatcher::handle(Call& call) {
  auto it = index_.find(call.name);
  if (it == index_.end()) return false;
  const Command& command = table_[it->second];
  if (command.mode == Mode::sync) {
    call.reply(run(command, app_, call.caller, call.payload));
    return true;
  }
  auto owned = std::make_shared<Call>(std::move(call));
  auto task = [&command, &app = app_, owned] { owned->reply(run(command, app, owned->caller, owned->payload)); };
  if (command.mode == Mode::blocking)
    app_.runtime().spawn_blocking(std::move(task));
  else
    app_.runtime().spawn(std::move(task));
  return true;
}

}  // namespace quarn
