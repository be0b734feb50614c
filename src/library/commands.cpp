#include "library/commands.h"

#include <quarn/build_settings.h>

#include <optional>
#include <utility>

#include "library/content_sync.h"
#include "library/progress.h"
#include "library/question_store.h"

namespace quarn::library {

namespace {

// Each body decodes its arguments into named locals first, in the table's order: the arguments of one
// call expression are evaluated in an unspecified order, and the first failing decode names the key.

Result db_get_question(Invocation& call) {
  const std::string slug = call.args.text("slug");
  const std::optional<std::string> section = call.args.opt_text("section");
  return get_question(call.state<Db>(), slug, section);
}

Result db_list_sections(Invocation& call) { return list_sections(call.state<Db>()); }

Result db_list_section(Invocation& call) {
  const std::string section = call.args.text("section");
  return list_section(call.state<Db>(), section);
}

Result db_search(Invocation& call, const SearchBounds& bounds) {
  const std::string query = call.args.text("query");
  return search(call.state<Db>(), query, bounds);
}

Result db_upsert_question(Invocation& call) {
  StoredQuestion question;
  question.slug = call.args.text("slug");
  question.section = call.args.text("section");
  question.frontmatter = call.args.text("frontmatter");
  question.body = call.args.text("body");
  question.body_hash = call.args.text("bodyHash");
  question.build_id = call.args.text("buildId");
  return upsert_question(call.state<Db>(), question);
}

Result sync_content(Invocation& call, const std::string& content_base) {
  const std::string token = call.args.text("token");
  auto stats = sync_content_with(call.state<Db>(), token, content_base);
  if (!stats) return std::unexpected(std::move(stats.error()));
  return Json(to_json(*stats));
}

Result db_set_progress(Invocation& call) {
  const std::string uid = call.args.text("uid");
  const std::string slug = call.args.text("slug");
  const std::string status = call.args.text("status");
  return set_progress(call.state<Db>(), uid, slug, status);
}

Result db_list_progress(Invocation& call) {
  const std::string uid = call.args.text("uid");
  const std::string section = call.args.text("section");
  return list_progress(call.state<Db>(), uid, section);
}

Result db_get_progress(Invocation& call) {
  const std::string uid = call.args.text("uid");
  const std::string slug = call.args.text("slug");
  return get_progress(call.state<Db>(), uid, slug);
}

Result db_activity(Invocation& call) {
  const std::string uid = call.args.text("uid");
  return activity(call.state<Db>(), uid);
}

Result db_adopt_legacy_progress(Invocation& call) {
  const std::string uid = call.args.text("uid");
  return adopt_legacy_progress(call.state<Db>(), uid);
}

}  // namespace

std::vector<Command> commands_with(std::string content_base, SearchBounds search_bounds) {
  return {
      {"db_get_question", Mode::task, db_get_question},
      {"db_list_sections", Mode::task, db_list_sections},
      {"db_list_section", Mode::task, db_list_section},
      {"db_search", Mode::task, [search_bounds](Invocation& call) { return db_search(call, search_bounds); }},
      {"db_upsert_question", Mode::task, db_upsert_question},
      {"sync_content", Mode::task,
       [base = std::move(content_base)](Invocation& call) { return sync_content(call, base); }},
      {"db_set_progress", Mode::task, db_set_progress},
      {"db_list_progress", Mode::task, db_list_progress},
      {"db_get_progress", Mode::task, db_get_progress},
      {"db_activity", Mode::task, db_activity},
      {"db_adopt_legacy_progress", Mode::task, db_adopt_legacy_progress},
  };
}

std::vector<Command> commands() { return commands_with(settings::kContentBase); }

}  // namespace quarn::library
