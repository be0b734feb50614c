// The composition root's tables: every command of every subsystem, the state objects in their order,
// and the handlers of the "notes" and "usernote" schemes. Only startup.cpp and commands.cpp include
// the subsystems.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/ipc/command.h"
#include "core/store/db.h"
#include "platform/shell.h"
#include "platform/state_registry.h"

namespace quarn {

std::vector<Command> app_commands();

// Registers the state objects in their fixed order, the store first.
void register_state(platform::StateRegistry& registry, db::Connection store);

// `app` answers the running App once setup has run, nullptr before; handlers call it on the main thread.
// Both note schemes' answers may be read by the app's pages (`app_origin`) with fetch: the notes export
// embeds "usernote" images, and a page can tell a missing file (404) from a refused read.
std::vector<platform::SchemeRegistration> uri_schemes(const std::string& app_origin);

}  // namespace quarn
