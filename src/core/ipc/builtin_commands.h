// The shell's own commands, and the facility commands that pages call as "plugin:<group>|<command>"
// (application identity, window fullscreen, events, the system opener). Every row runs on the main
// thread (sync):
//
//   greet                          (name)                 -> "Hello, <name>! You've been greeted from C++!"
//   print_page                     ()                     -> null; the window's print dialog opens
//   plugin:app|version             ()                     -> the program's version
//   plugin:app|name                ()                     -> the product name
//   plugin:app|identifier          ()                     -> the application identifier
//   plugin:window|is_fullscreen    (label?)               -> bool
//   plugin:window|set_fullscreen   (label?, value)        -> null
//   plugin:event|listen            (event)                -> listener id
//   plugin:event|unlisten          (eventId)              -> null
//   plugin:event|emit              (event, payload?)      -> null; the event to every listener
//   plugin:opener|open_url         (url)                  -> null; the system's browser opens the URL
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
