/*
 * Gathers what the subsystems provide into the three things the shell is started with: one flat
 * command table, the registered state objects and the handlers of the two note schemes. Nothing is
 * decided here beyond which parts take part and in which order.
 */
#include "app/commands.h"

#include <memory>

#include "auth/oauth.h"
#include "core/ipc/builtin_commands.h"
#include "core/store/commands.h"
#include "integrity/clock.h"
#include "integrity/commands.h"
#include "integrity/watcher.h"
#include "library/commands.h"
#include "notes/commands.h"
#include "notes/lecture_scheme.h"
#include "notes/usernote_scheme.h"
#include "runner/commands.h"
#include "runner/sql_sessions.h"
#include "sites/commands.h"
#include "updates/commands.h"

namespace quarn {

namespace {
// The rows arrive by value, so a temporary list from a subsystem can be emptied row by row into
// the table, keeping its order.
void append(std::vector<Command>& to, std::vector<Command> rows) {
  for (auto& row : rows) to.push_back(std::move(row));
}
}  // namespace

std::vector<Command> app_commands() {
  std::vector<Command> table;
  append(table, shell::shell_commands());
  append(table, store_commands());
  append(table, updater_commands());
  append(table, oauth_commands());
  append(table, library::commands());
  append(table, runner::commands());
  append(table, notes::commands());
  append(table, integrity::commands());
  append(table, sites::commands());
  return table;
}

// Takes over the open connection, which moves into the Db object registered first. The other
// objects start out default-constructed.
void register_state(platform::StateRegistry& registry, db::Connection store) {
  registry.manage(std::make_unique<Db>(std::move(store)));
  registry.manage(std::make_unique<SqlSessions>());
  registry.manage(std::make_unique<PendingUpdate>());
  registry.manage(std::make_unique<integrity::Watchers>());
  registry.manage(std::make_unique<sites::LeetCodePending>());
  registry.manage(std::make_unique<sites::PanelLoads>());
  registry.manage(std::make_unique<integrity::OaClock>());
}

// Pairs each scheme's name with its handler and the one origin whose pages may read the answers.
std::vector<platform::SchemeRegistration> uri_schemes(const std::string& app_origin) {
  return {{"notes", notes::lecture_scheme(), app_origin}, {"usernote", notes::usernote_scheme(), app_origin}};
}

}  // namespace quarn
