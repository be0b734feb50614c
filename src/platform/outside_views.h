// Decisions of the shell about views of outside pages (panels and separate windows) and about the
// files downloads write, apart from GTK so that they run in tests.
#pragma once

#include <filesystem>

#include <functional>
#include <string>
#include <string_view>
#include "platform/app.h"

namespace quarn::platform {

// Whether `uri` is an http or https address (scheme letter case ignored).
bool web_address(std::string_view uri);

// Whether a panel's page may go to `uri`: web addresses, and the engine's own content addresses
// (about:, data:, blob:) that pages use in their frames. The app's schemes, the notes schemes and
// local files never open in a panel.
bool panel_may_load(std::string_view uri);

// A panel's bounds kept to the content area (`width` x `height`) of the window that holds it: the
// position no further out than one area's size on either side (a placeholder scrolled partly out of
// view lies above or left of the area), the size no larger than what is left up to the far edges.
Rect clamp_to_window(const Rect& asked, double width, double height);

// Whether a record of the web context's data store, named by its site (a host or the domain it lies
// in), belongs to the site of `host`: the same name, or a domain of which `host` is a subdomain.
// Letter case is ignored.
bool site_record_matches(std::string_view record_name, std::string_view host);

// The file name a download is saved under, from the name the engine suggests: its last path
// component, without control characters; "download" when nothing usable is left.
std::string download_file_name(std::string_view suggested);

// `name` when `taken` says it is free, else the first free of "<stem> (2)<ext>", "<stem> (3)<ext>", ...
// The extension is what follows the last dot that does not begin the name.
std::string free_file_name(std::string_view name, const std::function<bool(const std::string&)>& taken);

// Where downloads are proposed or saved: the desktop's download folder when it names a folder that
// exists, else <home>/Downloads when that exists, else the home folder itself.
std::filesystem::path download_folder(const std::filesystem::path& desktop_download_dir,
                                      const std::filesystem::path& home);

}  // namespace quarn::platform
