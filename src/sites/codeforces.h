// The Codeforces API as the core reads it: profiles, rating changes and submissions.
#pragma once

#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "core/ipc/command.h"

namespace quarn::codeforces {

// GETs `address` with the query pairs (values escaped, so no value adds a parameter) and parses the
// body as JSON whatever the status: the judge reports its own errors in the body. Errors: the HTTP
// client's text, or "Codeforces returned an unreadable response.". One request per call; safe from
// any thread.
std::expected<Json, std::string> fetch_json(const std::string& address,
                                            const std::vector<std::pair<std::string, std::string>>& query);

// Rows of cf_profile and cf_status; `api` is the API's base address (the setting's by default).
std::vector<Command> commands(std::string api = {});

}  // namespace quarn::codeforces
