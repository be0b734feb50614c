// Start-up: `run` does everything before the pages appear and then runs the shell's event loop.
//
//   1. PATH from the user's login shell, probed on a thread of its own once the first child process
//      needs it (5 s limit; the inherited PATH on any failure); that child and those started before the
//      probe answers wait for it
//   2. the manifest, built on a thread of its own with an 8 MiB stack (a failure there: one line on
//      standard error and exit status 101)
//   3. the shell: window "main", the schemes, the command transport, then the setup step, which opens
//      the store and registers the state objects in their fixed order before any call is served.
#pragma once

#include "platform/app.h"

namespace quarn {

// Answers the process exit status.
int run(int argc, char** argv);

// The setup step: opens the store in the data directory and registers the state objects.
std::expected<void, std::string> setup(platform::App& app);

}  // namespace quarn
