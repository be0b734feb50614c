/*
 * Turns named calls into calls on the usernotes functions. A handler pulls its arguments out of
 * the Invocation by key, passes them on with the application handle and hands the Result back
 * unchanged, so path checks and their error texts come from usernotes; the size check on assets is
 * made here. commands() ties the handlers to their names and appends the lecture and annotation
 * rows. Nothing is kept between calls.
 */
#include "notes/commands.h"

#include "notes/usernotes.h"

namespace quarn::notes {

namespace {

namespace un = usernotes;

Result un_root_path(Invocation& call) { return un::root_path(call.app); }
Result un_list(Invocation& call) { return un::list(call.app); }

Result un_read(Invocation& call) {
  // The local string owns the text while un::read looks at it through a string_view; the write,
  // rename and side file handlers below rely on the same lifetime.
  const std::string path = call.args.text("path");
  return un::read(call.app, path);
}

Result un_write(Invocation& call) {
  const std::string path = call.args.text("path");
  const std::string content = call.args.text("content");
  return un::write(call.app, path, content);
}

Result un_mkdir(Invocation& call) {
  const std::string path = call.args.text("path");
  return un::mkdir(call.app, path);
}

Result un_delete(Invocation& call) {
  const std::string path = call.args.text("path");
  return un::remove(call.app, path);
}

Result un_rename(Invocation& call) {
  const std::string from = call.args.text("from");
  const std::string to = call.args.text("to");
  return un::rename(call.app, from, to);
}

Result un_duplicate(Invocation& call) {
  const std::string from = call.args.text("from");
  const std::string to = call.args.text("to");
  return un::duplicate(call.app, from, to);
}

Result un_exists(Invocation& call) {
  const std::string path = call.args.text("path");
  return un::exists(call.app, path);
}

Result un_sidecar_read(Invocation& call) {
  const std::string path = call.args.text("path");
  return un::sidecar_read(call.app, path);
}

Result un_sidecar_write(Invocation& call) {
  const std::string path = call.args.text("path");
  // The JSON travels as plain text; sidecar_write stores it without parsing it.
  const std::string json = call.args.text("json");
  return un::sidecar_write(call.app, path, json);
}

Result un_snapshot(Invocation& call) {
  const std::string path = call.args.text("path");
  const std::string content = call.args.text("content");
  return un::snapshot(call.app, path, content);
}

Result un_versions(Invocation& call) {
  const std::string path = call.args.text("path");
  return un::versions(call.app, path);
}

Result un_version_read(Invocation& call) {
  const std::string path = call.args.text("path");
  const std::string id = call.args.text("id");
  return un::version_read(call.app, path, id);
}

// The router decodes `bytes` into a buffer as it parses the body (the row's bytes key), keeping no more
// than the limit; the count of elements sent is checked before anything is copied.
Result un_save_asset(Invocation& call) {
  const std::string name = call.args.text("name");
  // The test is strict: a count equal to kMaxAssetBytes passes, one byte more is refused.
  if (call.args.byte_count("bytes") > un::kMaxAssetBytes)
    return std::unexpected(std::string("image is too large (64 MB limit)"));
  // The vector must live until save_asset returns, because the string_view below borrows its
  // memory.
  const std::vector<std::uint8_t> bytes = call.args.bytes("bytes");
  return un::save_asset(call.app, name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Result un_export(Invocation& call) {
  const std::string name = call.args.text("name");
  const std::string content = call.args.text("content");
  return un::export_note(call.app, name, content);
}

Result un_search(Invocation& call) {
  const std::string query = call.args.text("query");
  // An absent limit stays nullopt, so un::search can tell that none was given.
  const std::optional<std::uint32_t> limit = call.args.opt_u32("limit");
  return un::search(call.app, query, limit);
}

}  // namespace

std::vector<Command> commands() {
  // The un_save_asset row fills two further fields, the key of its byte argument and the limit.
  // That limit is the constant its handler compares with, so the two stay in step when it changes.
  std::vector<Command> rows = {
      {"un_root_path", Mode::task, un_root_path},
      {"un_list", Mode::task, un_list},
      {"un_read", Mode::task, un_read},
      {"un_write", Mode::task, un_write},
      {"un_mkdir", Mode::task, un_mkdir},
      {"un_delete", Mode::task, un_delete},
      {"un_rename", Mode::task, un_rename},
      {"un_duplicate", Mode::task, un_duplicate},
      {"un_exists", Mode::task, un_exists},
      {"un_sidecar_read", Mode::task, un_sidecar_read},
      {"un_sidecar_write", Mode::task, un_sidecar_write},
      {"un_snapshot", Mode::task, un_snapshot},
      {"un_versions", Mode::task, un_versions},
      {"un_version_read", Mode::task, un_version_read},
      {"un_save_asset", Mode::task, un_save_asset, "bytes", un::kMaxAssetBytes},
      {"un_export", Mode::task, un_export},
      {"un_search", Mode::task, un_search},
  };
  // Both functions have the same type, so they fit one list of pointers. Their rows follow the
  // notes rows, lectures first, and are moved out of a temporary vector that lives until the inner
  // loop ends.
  for (auto rows_of : {lecture_commands, annotation_commands})
    for (Command& row : rows_of()) rows.push_back(std::move(row));
  return rows;
}

}  // namespace quarn::notes
