// Page assets: the page build compiled into the program (shell/asset_table.h), served to the main
// window's pages under the application's own scheme. Nothing here reads the file system: a path that
// the table lacks is answered from the table's fallbacks, never from disk.
//
// Every function has an overload over an explicit table so that callers (and tests) can serve a table
// of their own; the overloads without one use the compiled table. The table is borrowed, never owned,
// and must outlive the call.
//
// No decompressed copy is kept: every look-up decompresses its entry again. An entry whose stored
// bytes are not one complete brotli stream counts as missing (and is reported once per look-up as a
// "[assets]" line on standard error); that is a build fault, not an input a page can cause.
//
// Thread safety: every function is safe to call from any thread at the same time.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/asset_table.h"
#include "core/ipc/permissions.h"

namespace quarn::assets {

// The origin of every page served from this table (see core/ipc/permissions.h).
using quarn::kAppOrigin;

// The compiled table.
std::span<const StoredAsset> stored();

// The decompressed bytes of the entry whose key is exactly `key` ("/index.html"), or nullopt.
std::optional<std::string> lookup(std::string_view key);
std::optional<std::string> lookup(std::span<const StoredAsset> table, std::string_view key);

// Every key, in table order.
std::vector<std::string> keys();
std::vector<std::string> keys(std::span<const StoredAsset> table);

struct Served {
  std::string body;
  std::string content_type;
};

// Answers a request for `request_path` (the path of the request URL, without query or fragment).
//
// The path loses one trailing "/", is percent-decoded (bytes that are not UTF-8 become U+FFFD) and
// loses one leading "/"; empty means "index.html". The entry "/<path>" is served, else the first of
// "/<path>.html", "/<path>/index.html" and "/index.html" that exists, so every request gets a
// document. The content type follows the requested path, not the fallback that answered: ".svg" is
// "image/svg+xml"; otherwise a known file format in the body's leading bytes decides (WebAssembly,
// WOFF/WOFF2, TrueType); otherwise the path's extension (see content_type()), with
// "text/html" for anything else.
//
// A table without "/index.html" answers an empty body for a path it does not hold.
Served serve(std::string_view request_path);
Served serve(std::span<const StoredAsset> table, std::string_view request_path);

// The content type for a body served under the (already decoded) path, by the rules above.
std::string content_type(std::string_view path, std::string_view body);

}  // namespace quarn::assets
