/*
 * Tests how page assets are looked up, decoded, typed and served. Most cases use small tables made
 * here: BitWriter and brotli_stored turn plain content into valid brotli streams, and Table lays
 * them out as the StoredAsset rows that the code under test takes. The same content constants fill
 * the fixture and serve as expected bodies. The CompiledAssets cases call the overloads without a
 * table argument and so check the real page build.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/assets.h"

namespace quarn::assets {
namespace {

// A brotli stream (RFC 7932) made of uncompressed meta-blocks, so a test can store any bytes without
// an encoder: the decoder still has to read a well-formed stream.
class BitWriter {
 public:
  // Writes the lowest bit first and fills each byte from its lowest bit up, as brotli reads them.
  // A new zero byte is opened whenever the position is a multiple of 8.
  void put(unsigned value, int bits) {
    for (int i = 0; i < bits; ++i) {
      if (bit_ % 8 == 0) out_.push_back('\0');
      out_.back() = static_cast<char>(out_.back() | (((value >> i) & 1u) << (bit_ % 8)));
      ++bit_;
    }
  }
  // Moves the position to the next byte border, such as from 21 to 24. The skipped bits are
  // already zero, and no byte is added until something is written.
  void align() { bit_ = (bit_ + 7) / 8 * 8; }
  // Call align first: whole bytes go to the end of the string, which matches the bit position only
  // on a byte border.
  void append(std::string_view bytes) {
    out_.append(bytes);
    bit_ += bytes.size() * 8;
  }
  // Moves the bytes out, so the writer is finished after this call.
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
  // Bits written so far, padding included. `out_` holds this number divided by 8 and rounded up.
  std::size_t bit_ = 0;
};

// For "intact" the header takes 1 + 1 + 2 + 16 + 1 = 21 bits, padded to three bytes; the six
// content bytes follow and one byte ends the stream, ten in all.
std::string brotli_stored(std::string_view content) {
  // The largest block that four length nibbles can describe, since they hold the length minus one:
  // 65535 at most.
  constexpr std::size_t kBlock = 65536;
  BitWriter w;
  w.put(0, 1);  // window bits 16
  // Empty content skips the loop, which leaves the window bit and the two end bits: a single byte.
  for (std::size_t pos = 0; pos < content.size(); pos += kBlock) {
    const std::string_view block = content.substr(pos, kBlock);
    w.put(0, 1);  // not the last meta-block
    w.put(0, 2);  // four length nibbles
    w.put(static_cast<unsigned>(block.size() - 1), 16);
    // Brotli has this flag only in a meta-block that is not the last, which is why the stream must
    // end with a separate empty one.
    w.put(1, 1);  // uncompressed
    w.align();
    w.append(block);
  }
  w.put(1, 1);  // last meta-block
  w.put(1, 1);  // and empty
  w.align();
  return w.take();
}

// A table of our own: keys with their stored streams, laid out like the compiled one.
class Table {
 public:
  // Holds the stream and not the content, so a test can also put in a broken one.
  struct File {
    std::string key;
    std::string stored;
  };
  // The rows point into the strings of `files_`, so those are moved into place first and not
  // touched afterwards. For the same reason a Table is used where it was built: the rows of a copy
  // would still point into the source. The recorded size is left out here and has a test of its
  // own.
  explicit Table(std::vector<File> files) : files_(std::move(files)) {
    for (const File& f : files_) {
      const auto* begin = reinterpret_cast<const unsigned char*>(f.stored.data());
      rows_.push_back({f.key.c_str(), begin, begin + f.stored.size()});
    }
  }
  std::span<const StoredAsset> span() const { return rows_; }

 private:
  std::vector<File> files_;
  std::vector<StoredAsset> rows_;
};

// Packs content into a valid stream. Tests that need a broken stream fill in a Table::File
// directly.
Table::File file(std::string key, std::string_view content) { return {std::move(key), brotli_stored(content)}; }

const std::string kIndex = "<!doctype html><html><body><div id=\"root\"></div></body></html>";
const std::string kScript = "export const answer = 42;\n";
const std::string kSheet = "body{margin:0}";
const std::string kLogo = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
// The length is given because the text starts with a zero byte; without it the string would be
// empty. The same goes for the font constants and the short body in the content type test.
const std::string kWasm("\0asm\x01\0\0\0", 8);
const std::string kWoff2 = std::string("wOF2") + std::string("\0\x01\0\0", 4) + "font";
const std::string kWoff = std::string("wOFF") + std::string("\0\x01\0\0", 4) + "font";
const std::string kTrueType = std::string("\0\x01\0\0\0\x10", 6) + "glyf";
const std::string kModel = std::string("PK\x03\x04", 4) + "model bytes";
const std::string kDocs = "<p>docs</p>";
const std::string kGuide = "<p>guide</p>";
const std::string kNested = "export default 1;";
const std::string kSpaced = "a text with a space in its name";
const std::string kReplaced = "the name held an invalid byte";

// Built on first use and kept until the program ends, so spans taken from it stay valid in every
// test. Some entries are odd on purpose: wasm bytes under ".svg" and ".js" names, and a key that
// holds the three UTF-8 bytes of U+FFFD.
const Table& fixture() {
  static const Table table({
      file("/index.html", kIndex),
      file("/logo.svg", kLogo),
      file("/assets/index-BIiLmDVf.js", kScript),
      file("/assets/index-9rn-MnnO.css", kSheet),
      file("/assets/KaTeX_Main-Regular-B22Nviop.woff2", kWoff2),
      file("/assets/KaTeX_Main-Regular-Dr94JaBh.woff", kWoff),
      file("/assets/KaTeX_Main-Regular-ypZvNtVU.ttf", kTrueType),
      file("/mediapipe/wasm/vision_wasm_internal.wasm", kWasm),
      file("/mediapipe/models/face_landmarker.task", kModel),
      file("/assets/wasm-in-disguise.svg", kWasm),
      file("/assets/wasm-named.js", kWasm),
      file("/docs.html", kDocs),
      file("/guide/index.html", kGuide),
      file("/assets/dir/nested.js", kNested),
      file("/a b.txt", kSpaced),
      file("/caf\xEF\xBF\xBD.txt", kReplaced),
      file("/empty.txt", ""),
  });
  return table;
}

TEST(AssetServe, FollowsLookupRulesAndContentTypes) {
  struct Row {
    std::string request;
    std::string body;
    std::string type;
  };
  // Body and type are decided apart. A missing path is answered with the document, yet keeps the
  // type its own extension asks for: "/assets/missing-00000000.js" gets the bytes of kIndex as
  // text/javascript.
  const std::vector<Row> rows = {
      {"/", kIndex, "text/html"},
      {"", kIndex, "text/html"},
      {"/index.html", kIndex, "text/html"},
      {"/settings", kIndex, "text/html"},
      {"/assets/missing-00000000.js", kIndex, "text/javascript"},
      {"/assets/missing-00000000.css", kIndex, "text/css"},
      {"/missing.svg", kIndex, "image/svg+xml"},
      {"/assets/index-BIiLmDVf.js", kScript, "text/javascript"},
      {"/assets/index-9rn-MnnO.css", kSheet, "text/css"},
      {"/logo.svg", kLogo, "image/svg+xml"},
      {"/mediapipe/wasm/vision_wasm_internal.wasm", kWasm, "application/wasm"},
      {"/assets/KaTeX_Main-Regular-B22Nviop.woff2", kWoff2, "application/font-woff"},
      {"/assets/KaTeX_Main-Regular-Dr94JaBh.woff", kWoff, "application/font-woff"},
      {"/assets/KaTeX_Main-Regular-ypZvNtVU.ttf", kTrueType, "application/font-sfnt"},
      {"/mediapipe/models/face_landmarker.task", kModel, "text/html"},
      // ".svg" goes by the path before the content; the content before the extension.
      {"/assets/wasm-in-disguise.svg", kWasm, "image/svg+xml"},
      {"/assets/wasm-named.js", kWasm, "application/wasm"},
      // Fallbacks: ".html", then "/index.html" under the path.
      {"/docs", kDocs, "text/html"},
      {"/guide", kGuide, "text/html"},
      {"/guide/", kGuide, "text/html"},
      // One trailing "/" goes, and only before decoding.
      {"/docs//", kIndex, "text/html"},
      {"/guide%2F", kIndex, "text/html"},
      // Percent-decoding before the look-up; bytes that are not UTF-8 become U+FFFD.
      {"/assets%2Fdir%2fnested.js", kNested, "text/javascript"},
      {"/a%20b.txt", kSpaced, "text/plain"},
      {"/caf%E9.txt", kReplaced, "text/plain"},
      {"/%69ndex.html", kIndex, "text/html"},
      {"/empty.txt", "", "text/plain"},
      // The table is the only source: no path reaches the file system.
      {"/../../etc/passwd", kIndex, "text/html"},
      {"/%2E%2E/%2E%2E/etc/hostname", kIndex, "text/html"},
  };
  for (const Row& row : rows) {
    // Names the request when a row fails, since the rows share the same two expectations.
    SCOPED_TRACE("request \"" + row.request + "\"");
    const Served served = serve(fixture().span(), row.request);
    EXPECT_EQ(served.body, row.body);
    EXPECT_EQ(served.content_type, row.type);
  }
}

TEST(AssetContentType, ExtensionTableAndMagicBytes) {
  struct Row {
    std::string_view path;
    std::string body;
    std::string_view type;
  };
  // The body "x" matches no magic bytes, so those rows show the extension alone. In "a.js.map" the
  // last extension counts and is unknown, which gives text/html. In the closing rows the content
  // overrules the extension, except for three bytes, too short for the wasm mark, and for an empty
  // body.
  const std::vector<Row> rows = {
      {"a.css", "x", "text/css"},
      {"a.less", "x", "text/css"},
      {"a.sass", "x", "text/css"},
      {"a.styl", "x", "text/css"},
      {"a.csv", "x", "text/csv"},
      {"a.html", "x", "text/html"},
      {"a.ico", "x", "image/vnd.microsoft.icon"},
      {"a.js", "x", "text/javascript"},
      {"a.mjs", "x", "text/javascript"},
      {"a.json", "{}", "application/json"},
      {"a.jsonld", "{}", "application/ld+json"},
      {"a.mp4", "x", "video/mp4"},
      {"a.bin", "x", "application/octet-stream"},
      {"a.rtf", "x", "application/rtf"},
      {"a.svg", "x", "image/svg+xml"},
      {"a.txt", "x", "text/plain"},
      {"a.tflite", "x", "text/html"},
      {"a.png", "x", "text/html"},
      {"no-extension", "x", "text/html"},
      {"dir.v2/file", "x", "text/html"},
      {"a.js.map", "x", "text/html"},
      {"a.bin", kWasm, "application/wasm"},
      {"a.txt", kWoff2, "application/font-woff"},
      {"a.json", kTrueType, "application/font-sfnt"},
      {"a.js", std::string("\0as", 3), "text/javascript"},
      {"a.js", "", "text/javascript"},
  };
  for (const Row& row : rows) EXPECT_EQ(content_type(row.path, row.body), row.type) << row.path;
}

// lookup applies none of the rules of serve: no fallback, no cut slash, no change of case. Even
// "/" is missing, although serve answers it with the document.
TEST(AssetLookup, ExactKeysOnly) {
  const auto table = fixture().span();
  EXPECT_EQ(lookup(table, "/index.html"), kIndex);
  EXPECT_EQ(lookup(table, "/assets/index-BIiLmDVf.js"), kScript);
  for (const std::string_view key : {"index.html", "/INDEX.html", "/index.html/", "/assets", "/assets/", "", "/"}) {
    EXPECT_EQ(lookup(table, key), std::nullopt) << key;
  }
}

TEST(AssetLookup, DecodesLargeEntriesWhole) {
  std::string big;
  // Ends a little above 300000 bytes, which brotli_stored splits into five blocks, as four hold
  // 262144. The numbers keep changing, so a lost, repeated or swapped block would show.
  for (int i = 0; big.size() < 300000; ++i) big += std::to_string(i * 7919) + ",";
  const Table table({file("/mediapipe/models/efficientdet_lite2.tflite", big)});
  EXPECT_EQ(lookup(table.span(), "/mediapipe/models/efficientdet_lite2.tflite"), big);
}

TEST(AssetLookup, BrokenStreamsCountAsMissing) {
  // The last byte of this stream holds nothing but the end mark. Cutting it leaves all six content
  // bytes readable, so "/truncated.js" tests that an unfinished stream is refused even when its
  // content is whole.
  const std::string good = brotli_stored("intact");
  // The index has a valid stream, so that serve has something to fall back on.
  const Table table({
      {"/index.html", brotli_stored(kIndex)},
      {"/garbage.js", "not a brotli stream at all"},
      {"/truncated.js", good.substr(0, good.size() - 1)},
      {"/trailing.js", good + "x"},
      {"/empty-stream.js", ""},
  });
  for (const std::string_view key : {"/garbage.js", "/truncated.js", "/trailing.js", "/empty-stream.js"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(lookup(table.span(), key), std::nullopt);
    // A broken entry behaves like a missing one: the document is served, while the type still
    // follows ".js".
    const Served served = serve(table.span(), key);
    EXPECT_EQ(served.body, kIndex);
    EXPECT_EQ(served.content_type, "text/javascript");
  }
}

// With no document to fall back on, a missing path gives an empty body and text/html instead of an
// error. Entries that do exist are still served.
TEST(AssetServe, TableWithoutIndexAnswersEmptyDocument) {
  const Table table({file("/logo.svg", kLogo)});
  const Served served = serve(table.span(), "/settings");
  EXPECT_EQ(served.body, "");
  EXPECT_EQ(served.content_type, "text/html");
  EXPECT_EQ(serve(table.span(), "/logo.svg").body, kLogo);
}

// The recorded size only sizes the first buffer: a stale or wrong one still serves the whole file.
TEST(AssetLookup, RecordedSizeIsAHintNeverALimit) {
  std::string content;
  // The letters repeat every 26 bytes. 65536 is no multiple of 26, so each block starts at another
  // letter and a mix-up of blocks would change the text.
  for (int i = 0; i < 200000; ++i) content.push_back(static_cast<char>('a' + i * 7 % 26));
  const std::string stored = brotli_stored(content);
  const auto* begin = reinterpret_cast<const unsigned char*>(stored.data());
  // No size, far too small, one short, exact, one over and three times too large: the decoder must
  // grow its buffer in some cases and cut the result in others.
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, content.size() - 1, content.size(), content.size() + 1, content.size() * 3}) {
    SCOPED_TRACE(size);
    const StoredAsset rows[] = {{"/big.js", begin, begin + stored.size(), size}};
    EXPECT_EQ(lookup(rows, "/big.js"), content);
  }
  // The opposite extreme: five bytes are announced and none come, so the result must shrink to ""
  // and must not be padded or count as missing.
  const std::string empty = brotli_stored("");
  const auto* none = reinterpret_cast<const unsigned char*>(empty.data());
  const StoredAsset rows[] = {{"/empty.txt", none, none + empty.size(), 5}};
  EXPECT_EQ(lookup(rows, "/empty.txt"), "");
}

TEST(AssetKeys, ListsTheTableInOrder) {
  // "/b.js" stands before "/a.css" so that a sorted result would fail.
  const Table table({file("/index.html", kIndex), file("/b.js", kScript), file("/a.css", kSheet)});
  EXPECT_EQ(keys(table.span()), (std::vector<std::string>{"/index.html", "/b.js", "/a.css"}));
}

// The compiled page build: every entry is one complete stream under a unique "/" key, the document
// is there, and each entry is what its own path serves.
TEST(CompiledAssets, EveryEntryDecodesAndServesUnderItsPath) {
  const std::vector<std::string> all = keys();
  // Without this an empty table would pass, as the loop below would have nothing to check.
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.size(), stored().size());
  // A set drops repeated keys, so equal sizes prove that there are none.
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
  for (const std::string& key : all) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(key.starts_with('/'));
    const std::optional<std::string> bytes = lookup(key);
    // ASSERT and not EXPECT, because the value is used on the next line and a stream that does not
    // decode gives none.
    ASSERT_TRUE(bytes.has_value());
    // A key that the rules of serve led elsewhere, for instance one with a percent sign, would
    // come back with other bytes.
    EXPECT_EQ(serve(key).body, *bytes);
  }
  const std::optional<std::string> index = lookup("/index.html");
  ASSERT_TRUE(index.has_value());
  EXPECT_TRUE(index->starts_with("<!doctype html>") || index->starts_with("<!DOCTYPE html>"));
  EXPECT_EQ(serve("/").body, *index);
  // No file extension in the path, so the document is typed as a page.
  EXPECT_EQ(serve("/settings").content_type, "text/html");
}

// The webcam proctoring loads its runtime and its face and hand landmarkers (zip bundles) from the
// compiled table. No object model ships, so a request for one is answered with the document, whose
// bytes the model loader then refuses.
TEST(CompiledAssets, CarryTheVisionRuntime) {
  struct Expected {
    std::string key;
    std::string type;
  };
  const Expected runtime[] = {
      {"/mediapipe/wasm/vision_wasm_internal.js", "text/javascript"},
      {"/mediapipe/wasm/vision_wasm_internal.wasm", "application/wasm"},
      {"/mediapipe/wasm/vision_wasm_nosimd_internal.js", "text/javascript"},
      {"/mediapipe/wasm/vision_wasm_nosimd_internal.wasm", "application/wasm"},
  };
  // Comparing with lookup matters here: serve alone would answer a missing script with the
  // document and still call it text/javascript.
  for (const Expected& file : runtime) {
    SCOPED_TRACE(file.key);
    const std::optional<std::string> bytes = lookup(file.key);
    ASSERT_TRUE(bytes.has_value());
    const Served served = serve(file.key);
    EXPECT_EQ(served.body, *bytes);
    EXPECT_EQ(served.content_type, file.type);
  }
  for (const char* bundle : {"/mediapipe/models/face_landmarker.task", "/mediapipe/models/hand_landmarker.task"}) {
    SCOPED_TRACE(bundle);
    const std::optional<std::string> bytes = lookup(bundle);
    ASSERT_TRUE(bytes.has_value());
    // The signature that starts a zip file, so the fallback document cannot pass for a bundle.
    EXPECT_TRUE(bytes->starts_with(std::string("PK\x03\x04", 4)));
    // A lower bound to catch a placeholder or a cut-off bundle, not the exact size.
    EXPECT_GT(bytes->size(), 1'000'000u);
    EXPECT_EQ(serve(bundle).body, *bytes);
  }
  const std::optional<std::string> index = lookup("/index.html");
  ASSERT_TRUE(index.has_value());
  // The answer equals the document, which shows that the table has no such entry.
  EXPECT_EQ(serve("/mediapipe/models/efficientdet_lite2.tflite").body, *index);
}

}  // namespace
}  // namespace quarn::assets
