// The "usernote" scheme: serves the images of the notes folder's assets to the app's own pages.
//
//   usernote://localhost/assets/<file>  ->  200, the file's bytes, "content-type" by extension,
//                                           "cache-control: public, max-age=86400"
//   anything else                       ->  404, no headers, empty body
//
// Only requests from web views that show the app's own pages are answered; any other view gets the
// 404. The path is taken without its leading "/"s and percent-decoded; a decoded U+0000 is a 404. The
// look-up runs on the runtime's blocking pool and the responder is called from there.
//
// Thread safety: the handler may be called from any thread; it keeps no state. The request's App
// must outlive the look-up (the shell's App lives for the process).
#pragma once

#include "platform/shell.h"

namespace quarn::notes {

platform::SchemeHandler usernote_scheme();

// The answer to one decoded request, run where the caller likes (tests call it directly).
platform::SchemeResponse usernote_response(const platform::App& app, const platform::SchemeRequest& request);

}  // namespace quarn::notes
