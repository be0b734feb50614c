/*
 * Both functions return an empty list, so neither contributes a command.
 */
#include "notes/commands.h"

namespace quarn::notes {

std::vector<Command> lecture_commands() { return {}; }
std::vector<Command> annotation_commands() { return {}; }

}  // namespace quarn::notes
