// Decisions of the shell's file choosers, apart from GTK so that they run in tests.
//
// WebKit's own dialog opens files only, also for a folder input. A page asks for a folder with an
// input whose accepted type is "inode/directory"; the shell answers that request with a folder
// chooser and hands WebKit the folder, whose files the page then receives with their relative paths.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarn::platform {

inline constexpr std::string_view kFolderMimeType = "inode/directory";

// Whether a chooser request with these accepted MIME types asks for a folder.
bool chooser_wants_folder(const std::vector<std::string>& mime_types);

// The paths a chooser answer file lists: one a line, surrounding blanks and a carriage return
// dropped, empty lines skipped.
std::vector<std::string> listed_paths(std::string_view text);

}  // namespace quarn::platform
