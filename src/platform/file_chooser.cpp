/*
 * Recognises a folder request by its MIME type and cuts a chooser's answer text into paths,
 * keeping their order.
 */
#include "platform/file_chooser.h"

#include <algorithm>

namespace quarn::platform {

bool chooser_wants_folder(const std::vector<std::string>& mime_types) {
  return std::ranges::find(mime_types, kFolderMimeType) != mime_types.end();
}

std::vector<std::string> listed_paths(std::string_view text) {
  std::vector<std::string> paths;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack a newline: npos + 1 would wrap to 0 and read that line forever.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) continue;
    const auto last = line.find_last_not_of(" \t\r");
    paths.emplace_back(line.substr(first, last - first + 1));
  }
  return paths;
}

}  // namespace quarn::platform
