/*
 * Builds the lecture notes' rows of the command table. The shared wrapper fetches the Db state
 * from the invocation and hands it to the row's body, which takes its arguments by name and calls
 * the sync or look-up function.
 */
#include "notes/lecture_commands.h"

#include <quarn/build_settings.h>

#include <utility>

#include "notes/lecture_lookups.h"
#include "notes/lecture_sync.h"

namespace quarn::notes {

namespace {

Command lecture_row(std::string name, std::function<Result(Invocation&, Db&)> body) {
  return Command{std::move(name), Mode::task,
                 [body = std::move(body)](Invocation& call) { return body(call, call.state<Db>()); }};
}

}  // namespace

std::vector<Command> lecture_commands_with(std::string site) {
  // The site text is moved into the sync row's closure, so that row owns it and needs nothing from
  // the caller afterwards.
  return {
      lecture_row("notes_sync",
                  [site = std::move(site)](Invocation& call, Db& db) -> Result {
                    auto stats = notes_sync(call.app, db, site);
                    if (!stats) return std::unexpected(std::move(stats.error()));
                    return to_json(*stats);
                  }),
      lecture_row("notes_status", [](Invocation&, Db& db) { return notes_status(db); }),
      lecture_row("note_get", [](Invocation& call, Db& db) { return note_get(db, call.args.text("path")); }),
      lecture_row("notes_search", [](Invocation& call, Db& db) { return notes_search(db, call.args.text("query")); }),
  };
}

std::vector<Command> lecture_commands() { return lecture_commands_with(settings::kMakerSite); }

}  // namespace quarn::notes
