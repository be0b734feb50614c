// The "notes" URI scheme: serves the stored assets of the lecture notes (images and the like) to the
// app's own pages, e.g. <img src="notes://localhost/img/a.png">. Note texts never travel this way.
//
// A request's path (query and fragment excluded; the host is ignored) loses every leading "/" and is
// percent-decoded ("%" and two hexadecimal digits become that byte, anything else stays; the bytes
// are read as UTF-8 with invalid sequences replaced), then looked up in `note_assets`.
//
//   found       200, content type by extension (see content_type_of),
//               "cache-control: public, max-age=86400", the stored bytes
//   otherwise   404, no headers, an empty body: no row, a store failure, a poisoned Db lock, a decoded
//               path holding U+0000, a request from a web view that is not showing the app's own pages
//               (a child panel, a separate window on an outside site), or an app not yet set up
//
// Thread safety: the handler is called on the shell's main thread and returns at once; the look-up
// runs on the runtime's blocking pool and answers from there, holding the Db lock for one read.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/store/db.h"
#include "platform/app.h"
#include "platform/shell.h"

namespace quarn::notes {

// The decoded look-up path of a request path: leading "/" removed, percent-decoded.
std::string decode_scheme_path(std::string_view raw_path);

// The answer to one request from an app page, looked up in `db` (nullptr: no store, 404).
platform::SchemeResponse lecture_response(Db* db, std::string_view raw_path);

// The handler to register as "notes". It answers through the request's App, which must outlive every
// request (the shell's App lives for the process).
platform::SchemeHandler lecture_scheme();

}  // namespace quarn::notes
