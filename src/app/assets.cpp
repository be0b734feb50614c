/*
 * Turns a requested path into bytes and a content type from the brotli streams compiled into the
 * program. serve() normalises the path with request_file() and tries a short list of keys. Each
 * try goes through lookup(), which scans the table with find() and decodes the hit with
 * decompress(). The decoded body then goes to content_type(), together with the requested path. No
 * mutable state is shared, so calls need no order between them.
 */
#include "app/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "core/ipc/percent.h"

namespace quarn::assets {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// The stored bytes must be exactly one complete stream: a truncated stream or bytes after its end
// mean the table was built wrong.
std::optional<std::string> decompress(const unsigned char* begin, const unsigned char* end, std::size_t size) {
  // Owned from the start, so that each early return below also destroys the decoder. A null state
  // means that the decoder could not be created, and the entry then counts as undecodable.
  const std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return std::nullopt;
  // The decoder advances next_in and lowers avail_in itself, so both live outside the loop and
  // carry the input position from one round to the next.
  std::size_t avail_in = static_cast<std::size_t>(end - begin);
  const std::uint8_t* next_in = begin;
  std::string out;
  // With the decoded size known the stream is written once into its final buffer; growing a buffer
  // copies and touches fresh memory again at every step, which is most of a large file's time.
  if (size > 0)
    out.resize(size + 1);  // room for the decoder to see the end without asking for more
  else
    out.resize(avail_in < 2048 ? 4096 : avail_in * 2);
  std::size_t written = 0;
  while (true) {
    // Both output values are worked out afresh each round, because the resize at the loop's end
    // may move the buffer and leave an old pointer dangling.
    std::size_t avail_out = out.size() - written;
    std::uint8_t* next_out = reinterpret_cast<std::uint8_t*>(out.data()) + written;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // avail_out now holds the unused room. For a recorded size of 10000 the buffer has 10001
    // bytes, one stays free, and written becomes 10000.
    written = out.size() - avail_out;
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      // The stream ended before the input did, so the entry holds extra bytes and is refused.
      if (avail_in != 0) return std::nullopt;
      out.resize(written);
      return out;
    }
    // All the input was handed over at once, so a request for more input means a truncated stream;
    // it ends here together with real decoding errors.
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return std::nullopt;
    // Reached when the recorded size was too small or missing. A recorded 99 gives a buffer of 100
    // bytes, which grows to 4096 here and doubles from then on.
    out.resize(std::max<std::size_t>(out.size() * 2, 4096));
  }
}

// Compares whole keys by content, in table order, so the first of two equal keys wins. The result
// points into the caller's table.
const StoredAsset* find(std::span<const StoredAsset> table, std::string_view key) {
  for (const StoredAsset& asset : table) {
    if (key == asset.key) return &asset;
  }
  return nullptr;
}

// The request path as a table path without its leading "/".
std::string request_file(std::string_view request_path) {
  // The slash is cut before decoding, so an encoded "%2F" at the end is kept as part of the name.
  // "/a%2Fb/" becomes "/a%2Fb", then "/a/b", then "a/b"; "/" becomes empty and so "index.html".
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = percent_decode(request_path);
  if (path.starts_with('/')) path.erase(0, 1);
  if (path.empty()) path = "index.html";
  return path;
}

// Leading bytes of the binary formats the page build ships.
constexpr std::string_view kWasmMagic{"\0asm", 4};
constexpr std::string_view kWoffMagic{"wOFF", 4};
constexpr std::string_view kWoff2Magic{"wOF2", 4};
// The explicit length is needed because the text holds zero bytes; a length found by searching for
// the terminator would stop at the first of them.
constexpr std::string_view kTrueTypeMagic{"\x00\x01\x00\x00", 4};

// A body shorter than four bytes matches nothing. The views returned refer to string literals, so
// they stay valid after the body is gone.
std::optional<std::string_view> sniff(std::string_view body) {
  if (body.starts_with(kWasmMagic)) return "application/wasm";
  if (body.starts_with(kWoffMagic) || body.starts_with(kWoff2Magic)) return "application/font-woff";
  if (body.starts_with(kTrueTypeMagic)) return "application/font-sfnt";
  return std::nullopt;
}

struct ExtensionType {
  std::string_view extension;
  std::string_view type;
};

// Matched exactly and with regard to case, without the dot. An extension that has no row gets
// "text/html" from content_type().
constexpr ExtensionType kExtensionTypes[] = {
    {"css", "text/css"},
    {"less", "text/css"},
    {"sass", "text/css"},
    {"styl", "text/css"},
    {"csv", "text/csv"},
    {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"jsonld", "application/ld+json"},
    {"mp4", "video/mp4"},
    {"bin", "application/octet-stream"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
};

}  // namespace

std::span<const StoredAsset> stored() { return {kStoredAssets, kStoredAssetCount}; }

// A missing key and an undecodable entry both give nullopt; only the second prints a line.
std::optional<std::string> lookup(std::span<const StoredAsset> table, std::string_view key) {
  const StoredAsset* asset = find(table, key);
  if (asset == nullptr) return std::nullopt;
  std::optional<std::string> bytes = decompress(asset->begin, asset->end, asset->size);
  if (!bytes) std::fprintf(stderr, "[assets] stored entry %s is not a complete brotli stream\n", asset->key);
  return bytes;
}

std::optional<std::string> lookup(std::string_view key) { return lookup(stored(), key); }

std::vector<std::string> keys(std::span<const StoredAsset> table) {
  std::vector<std::string> out;
  out.reserve(table.size());
  for (const StoredAsset& asset : table) out.emplace_back(asset.key);
  return out;
}

std::vector<std::string> keys() { return keys(stored()); }

// The ".svg" test comes first, so such a path keeps its type whatever its body holds. The last dot
// is sought in the whole path, not just the file name: "docs.v2/page" gives the extension
// "v2/page", which matches no row and ends as "text/html".
std::string content_type(std::string_view path, std::string_view body) {
  if (path.ends_with(".svg")) return "image/svg+xml";
  if (const auto sniffed = sniff(body)) return std::string(*sniffed);
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return "text/html";
  const std::string_view extension = path.substr(dot + 1);
  for (const ExtensionType& row : kExtensionTypes) {
    if (row.extension == extension) return std::string(row.type);
  }
  return "text/html";
}

Served serve(std::span<const StoredAsset> table, std::string_view request_path) {
  const std::string path = request_file(request_path);
  // For "/guide/" the keys tried are "/guide", "/guide.html", "/guide/index.html" and
  // "/index.html", in that order.
  const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html", "/index.html"};
  for (const std::string& key : candidates) {
    std::optional<std::string> body = lookup(table, key);
    if (!body) continue;
    // Must come before the body is moved into the result, since the type may depend on its leading
    // bytes.
    std::string type = content_type(path, *body);
    return Served{std::move(*body), std::move(type)};
  }
  // With no body to examine, the type rests on the path alone.
  return Served{std::string(), content_type(path, {})};
}

Served serve(std::string_view request_path) { return serve(stored(), request_path); }

}  // namespace quarn::assets
