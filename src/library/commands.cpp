#include "library/commands.h"

#include <quarn/build_settings.h>

#include "library/content_sync.h"
#include "library/progress.h"
#include "library/question_store.h"

namespace quarn::library {

namespace {

Command row(std::string name, std::function<Result(Invocation&, Db&)> body) {
  return Command{std::move(name), Mode::task,
                 [body = std::move(body)](Invocation& call) { return body(call, call.state<Db>()); }};
}

}  // namespace

std::vector<Command> commands_with(std::string content_base) {
  std::vector<Command> rows;
  rows.push_back(row("db_get_question", [](Invocation& call, Db& db) {
    return get_question(db, call.args.text("slug"), call.args.opt_text("section"));
  }));
  rows.push_back(row("db_list_sections", [](Invocation&, Db& db) { return list_sections(db); }));
  rows.push_back(
      row("db_list_section", [](Invocation& call, Db& db) { return list_section(db, call.args.text("section")); }));
  rows.push_back(row("db_search", [](Invocation& call, Db& db) { return search(db, call.args.text("query")); }));
  rows.push_back(row("db_upsert_question", [](Invocation& call, Db& db) {
    const Args& a = call.args;
    return upsert_question(db, StoredQuestion{a.text("slug"), a.text("section"), a.text("frontmatter"), a.text("body"),
                                              a.text("bodyHash"), a.text("buildId")});
  }));
  rows.push_back(row("sync_content", [base = std::move(content_base)](Invocation& call, Db& db) -> Result {
    auto stats = sync_content_with(db, call.args.text("token"), base);
    if (!stats) return std::unexpected(stats.error());
    return Json(to_json(*stats));
  }));
  rows.push_back(row("db_set_progress", [](Invocation& call, Db& db) {
    return set_progress(db, call.args.text("uid"), call.args.text("slug"), call.args.text("status"));
  }));
  rows.push_back(row("db_list_progress", [](Invocation& call, Db& db) {
    return list_progress(db, call.args.text("uid"), call.args.text("section"));
  }));
  rows.push_back(row("db_get_progress", [](Invocation& call, Db& db) {
    return get_progress(db, call.args.text("uid"), call.args.text("slug"));
  }));
  rows.push_back(row("db_activity", [](Invocation& call, Db& db) { return activity(db, call.args.text("uid")); }));
  rows.push_back(row("db_adopt_legacy_progress",
                     [](Invocation& call, Db& db) { return adopt_legacy_progress(db, call.args.text("uid")); }));
  return rows;
}

std::vector<Command> commands() { return commands_with(settings::kContentBase); }

}  // namespace quarn::library
