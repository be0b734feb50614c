// The study library's command rows: question look-ups and search, the direct question write, content
// synchronisation, and per-user progress. Every row runs as a task of the runtime and uses the Db
// state object.
#pragma once

#include <string>
#include <vector>

#include "core/ipc/command.h"

namespace quarn::library {

// Rows against the build-time content service address.
std::vector<Command> commands();

// The same rows with `sync_content` pointed at another content service (tests).
std::vector<Command> commands_with(std::string content_base);

}  // namespace quarn::library
