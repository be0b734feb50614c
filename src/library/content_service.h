// The content service's answers and requests, as content synchronisation uses them.
//
//   GET <base>/v1/latest                              {"buildId": text}
//   GET <base>/v1/manifest?build=<id>                 {"buildId": text,
//                                                      "sections": {<name>: {"files": {<path>: <hash>}}}}
//   GET <base>/v1/file?build=<id>&path=<path>         the file's bytes
//
// Every query value is escaped with sync::escape_query_value. Unknown keys are ignored. A missing or
// repeated "buildId", "sections" or "files" key fails the decoding; a repeated section name or path
// keeps its last value. Sections and paths iterate in ascending byte order.
//
// Pure functions; thread-safe.
#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>

namespace quarn::library {

struct Latest {
  std::string build_id;
};

struct Manifest {
  std::string build_id;
  // section name -> (manifest path -> hash)
  std::map<std::string, std::map<std::string, std::string>> sections;
};

// Failures answer "error decoding response body: <what was wrong>".
std::expected<Latest, std::string> decode_latest(std::string_view body);
std::expected<Manifest, std::string> decode_manifest(std::string_view body);

std::string latest_url(std::string_view base);
std::string manifest_url(std::string_view base, std::string_view build_id);
std::string file_url(std::string_view base, std::string_view build_id, std::string_view path);

}  // namespace quarn::library
