/*
 * Builds the command table for outside sites by moving the panel, LeetCode and Codeforces rows
 * together, in that order.
 */
#include "sites/commands.h"

#include "sites/codeforces.h"

namespace quarn::sites {

std::vector<Command> commands() {
  std::vector<Command> table = panel_commands();
  for (auto& row : leetcode_commands()) table.push_back(std::move(row));
  for (auto& row : codeforces::commands()) table.push_back(std::move(row));
  return table;
}

}  // namespace quarn::sites
