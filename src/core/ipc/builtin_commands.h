// The shell's own commands: `greet` and `print_page`, and the facility commands that pages call as
// "plugin:<group>|<command>" (application identity, window fullscreen, events, the system opener).
#pragma once

#include <string>
#include <vector>

#include "core/ipc/command.h"

namespace quarn::shell {

// `greet` and `print_page`.
std::vector<Command> shell_commands();

// "plugin:app|version", "plugin:app|name", "plugin:app|identifier", "plugin:window|is_fullscreen",
// "plugin:window|set_fullscreen", "plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit",
// "plugin:opener|open_url". All run on the main thread.
std::vector<Command> facility_commands();

std::string greeting(const std::string& name);

// The page script of the opener: a primary-button click that no handler cancelled, without Meta or
// Alt, on a link with an address and either target "_blank" or Ctrl/Shift held, opens http(s),
// mailto and tel links in the system's browser instead of the app.
extern const char* const kLinkInterceptionScript;

}  // namespace quarn::shell
