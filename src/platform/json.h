// The JSON type of every value that crosses to the pages: command arguments, results and event
// payloads. Objects keep their keys in insertion order, so records reach the pages with their fields in
// the order the code writes them.
#pragma once

#include <nlohmann/json.hpp>

namespace quarn {
using Json = nlohmann::ordered_json;
}  // namespace quarn
