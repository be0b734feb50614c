// Saved images, their look-up and the scheme's answers, and exports.
#include <future>

#include "core/ipc/router.h"
#include "notes/usernote_scheme.h"
#include "notes_fixture.h"

namespace quarn::notes_test {
namespace {

using Assets = NotesTest;

// Strips the scheme and folder from a saved image's address and leaves the stored name, the
// milliseconds and a dash included.
std::string file_of(const Json& url) {
  const std::string s = url.get<std::string>();
  EXPECT_TRUE(s.starts_with("usernote://assets/")) << s;
  return s.substr(std::string("usernote://assets/").size());
}

TEST_F(Assets, NamesAreCleanedToTheirLastComponent) {
  struct Row {
    std::string name;
    std::string stored;  // after "<ms>-"
  };
  // Spaces, brackets and colons each become one underscore, so " (" gives two, while accented
  // letters stay. A name with no usable last component becomes image.png, but "dir/" still yields
  // "dir".
  const std::vector<Row> rows = {{"diagram.png", "diagram.png"},
                                 {"my photo (1).PNG", "my_photo__1_.PNG"},
                                 {"../../x.png", "x.png"},
                                 {"a/b/c.png", "c.png"},
                                 {"", "image.png"},
                                 {"..", "image.png"},
                                 {"/", "image.png"},
                                 {"dir/", "dir"},
                                 {"Ünïcödé.png", "Ünïcödé.png"},
                                 {"a b:c.png", "a_b_c.png"}};
  for (const Row& row : rows) {
    auto url = run("un_save_asset", {{"name", row.name}, {"bytes", Json::array({1, 2})}});
    ASSERT_TRUE(url) << url.error();
    const std::string file = file_of(*url);
    // The first dash ends the time, since the time is all digits; later dashes belong to the name.
    const auto dash = file.find('-');
    EXPECT_EQ(file.substr(dash + 1), row.stored) << row.name;
    // Milliseconds since 1970 have 13 digits from 2001 until 2286.
    EXPECT_EQ(file.substr(0, dash).size(), 13u);
  }
  // Exports are cleaned more gently than images: the colon and question mark are replaced, but the
  // spaces stay.
  EXPECT_EQ(usernotes::export_file_name("Week 3: plan?.md"), "Week 3_ plan_.md");
}

TEST_F(Assets, SavedBytesAreServedWithTheirType) {
  Json bytes = Json::array();
  // Gives 0, 25, 50 up to 225, so values above 127 and a zero byte are covered.
  for (int i = 0; i < 10; ++i) bytes.push_back(i * 25);
  auto url = run("un_save_asset", {{"name", "diagram.png"}, {"bytes", bytes}});
  ASSERT_TRUE(url);
  auto found = usernotes::asset_lookup(app_, "assets/" + file_of(*url));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->content_type, "image/png");
  // The length is passed explicitly because the first byte is zero and would otherwise end the
  // text at once.
  EXPECT_EQ(found->bytes, std::string("\x00\x19\x32\x4b\x64\x7d\x96\xaf\xc8\xe1", 10));

  // The path arrives with leading slashes, which the scheme's answer accepts as well as the bare
  // form used for the look-up above.
  platform::SchemeRequest request{"GET", "", "//assets/" + file_of(*url), {}, {}, &app_, true};
  auto answer = notes::usernote_response(app_, request);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.content_type, "image/png");
  // A found image may be cached for a day (86400 seconds); the missing one below carries no cache
  // header, so its absence is not stored under that rule.
  EXPECT_EQ(answer.headers, (platform::Headers{{"cache-control", "public, max-age=86400"}}));
  request.path = "/assets/none.png";
  answer = notes::usernote_response(app_, request);
  EXPECT_EQ(answer.status, 404);
  EXPECT_EQ(answer.content_type, "");
  EXPECT_TRUE(answer.headers.empty());
}

// Files are put in place for several of the refused paths, so the refusal comes from the form of
// the path and not from a missing file.
TEST_F(Assets, LookUpRefusesEverythingButAPlainFileName) {
  put(notes() / ".quarn" / "assets" / "x.png", "x");
  // Two dots anywhere in a name are enough for a refusal, even when the file exists and the name
  // climbs nowhere.
  put(notes() / ".quarn" / "assets" / "my..pic.png", "two dots");
  put(notes() / ".quarn" / "assets" / "sub" / "x.png", "x");
  put(notes() / ".quarn" / "assets" / "my pic.PNG", "space");
  put(notes() / "other" / "x.png", "x");
  for (const std::string p : {"assets/", "assets/sub/x.png", "assets/..x.png", "other/x.png", "assets/none.png",
                              "assets/my..pic.png", "assets/a\\b", "x.png", "assets/../assets/x.png"})
    EXPECT_FALSE(usernotes::asset_lookup(app_, p)) << p;
  // Leading slashes are dropped before the path is judged.
  EXPECT_TRUE(usernotes::asset_lookup(app_, "//assets/x.png"));
  // The link leads to x.png, which was just found under its own name, so it is the link itself
  // that is refused.
  link(".quarn/assets/l.png", notes() / ".quarn" / "assets" / "x.png");
  EXPECT_FALSE(usernotes::asset_lookup(app_, "assets/l.png")) << "a link in the assets folder";
  // The escaped space has to be decoded for the stored file to be found.
  platform::SchemeRequest request{"GET", "", "/assets/my%20pic.PNG", {}, {}, &app_, true};
  EXPECT_EQ(notes::usernote_response(app_, request).body, "space");
}

TEST(AssetTypes, ByLowerCasedExtensionWithoutIco) {
  // A name that is just ".png" counts as having no extension, and .ico falls to the general binary
  // type like an unknown one.
  const std::vector<std::pair<std::string, std::string>> rows = {{"a.png", "image/png"},
                                                                 {"a.JPG", "image/jpeg"},
                                                                 {"a.jpeg", "image/jpeg"},
                                                                 {"a.gif", "image/gif"},
                                                                 {"a.webp", "image/webp"},
                                                                 {"a.svg", "image/svg+xml"},
                                                                 {"a.avif", "image/avif"},
                                                                 {"a.bmp", "image/bmp"},
                                                                 {"a.ico", "application/octet-stream"},
                                                                 {"noext", "application/octet-stream"},
                                                                 {".png", "application/octet-stream"}};
  for (const auto& [name, type] : rows) EXPECT_EQ(usernotes::asset_content_type(name), type) << name;
}

// The limit is inclusive: exactly kMaxAssetBytes is saved, one more is refused.
TEST_F(Assets, SixtyFourMebibytesAreTakenOneMoreIsRefused) {
  // Each document is about a gigabyte; build it in place and hand it over without a copy.
  auto call_with = [&](std::size_t count) {
    Json args = {{"name", "big.png"}};
    args["bytes"] = Json::array();
    // Filling the array through a reference avoids a second copy of a document with over 67
    // million elements.
    args["bytes"].get_ref<Json::array_t&>().assign(count, Json(7));
    return run("un_save_asset", std::move(args));
  };
  auto refused = call_with(usernotes::kMaxAssetBytes + 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "image is too large (64 MB limit)");
  auto url = call_with(usernotes::kMaxAssetBytes);
  ASSERT_TRUE(url) << url.error();
  // The file size shows that every element became one byte on disk.
  EXPECT_EQ(fs::file_size(notes() / ".quarn" / "assets" / file_of(*url)), usernotes::kMaxAssetBytes);
}

// The page's own road: the body as JSON text through the router, whose parse decodes `bytes` into a
// buffer. Each body of the large cases is about 128 MB; the two take most of a minute together.
TEST_F(Assets, ByteArraysSentAsJsonTextReachTheCommandWithoutADocument) {
  IpcRouter router({}, notes::commands(), app_);
  // Turns the router's callback into a plain call: the promise is filled by the callback and get()
  // waits for it, whichever thread answers.
  auto send = [&](std::string body) {
    platform::IpcRequest request{"/un_save_asset",    "text/plain", std::move(body), "main", "main",
                                 "quarn://localhost", true};
    std::promise<std::pair<int, std::string>> answer;
    router.handle(std::move(request), [&](int status, std::string text) { answer.set_value({status, text}); });
    return answer.get_future().get();
  };
  // Writes a body of count sevens. Each takes two characters with its comma, so the reserve covers
  // the whole text: for three, "7,7,7" and "]}" need 7 of the 8 reserved.
  auto sevens = [](std::size_t count) {
    std::string body = R"({"name":"big.png","bytes":[)";
    body.reserve(body.size() + 2 * count + 2);
    for (std::size_t i = 0; i < count; ++i) body += i ? ",7" : "7";
    return body + "]}";
  };
  // Starts the messages about a wrong type or value; the size limit answers with its own text
  // alone.
  const std::string bad = "invalid args `bytes` for command `un_save_asset`: ";
  struct Row {
    std::string body;
    int status;
    std::string answer;  // empty: a saved file's address
  };
  // Covers a good array, a value above 255, wrong element types, a text in place of the array, and
  // both sides of the size limit.
  const std::vector<Row> rows = {
      {R"({"name":"a.png","bytes":[0,128,255]})", 200, ""},
      {R"({"name":"a.png","bytes":[0,256]})", 400, bad + "invalid value: integer `256`, expected u8"},
      {R"({"name":"a.png","bytes":[0,"1"]})", 400, bad + "invalid type: string \"1\", expected u8"},
      {R"({"name":"a.png","bytes":[0.5]})", 400, bad + "invalid type: floating point `0.5`, expected u8"},
      {R"({"name":"a.png","bytes":"AAE="})", 400, bad + "invalid type: string \"AAE=\", expected a sequence"},
      {sevens(usernotes::kMaxAssetBytes + 1), 400, "image is too large (64 MB limit)"},
      {sevens(usernotes::kMaxAssetBytes), 200, ""},
  };
  for (const Row& row : rows) {
    const auto [status, text] = send(row.body);
    // Only the start of the body is shown, because two of the bodies are about 128 MB.
    EXPECT_EQ(status, row.status) << row.body.substr(0, 60);
    // A saved file's address contains the current time, so those rows check the status alone and
    // the bytes are checked below.
    if (!row.answer.empty()) {
      EXPECT_EQ(text, row.answer) << row.body.substr(0, 60);
    }
  }
  std::vector<std::string> saved;
  for (const auto& entry : fs::directory_iterator(notes() / ".quarn" / "assets"))
    saved.push_back(test_support::read_file(entry.path()));
  // Directory order is unspecified, so the files are sorted by size: the three-byte one first, the
  // full-size one second.
  std::sort(saved.begin(), saved.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
  // Two files for seven requests: the five refused ones left nothing behind.
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0], std::string("\x00\x80\xff", 3));
  // The bytes are the number 7, not the character '7' that stood in the JSON text.
  EXPECT_EQ(saved[1], std::string(usernotes::kMaxAssetBytes, '\x07'));

  // Other commands on the same road keep their documents.
  platform::IpcRequest write{"/un_write", "text/plain", R"({"path":"a.md","content":"x","bytes":[300]})",
                             "main",      "main",       "quarn://localhost",
                             true};
  std::promise<int> written;
  router.handle(std::move(write), [&](int status, std::string) { written.set_value(status); });
  // 300 does not fit a byte, yet the write succeeds: the byte decoding is not applied to this
  // command and the extra field is ignored.
  EXPECT_EQ(written.get_future().get(), 200);
  EXPECT_EQ(test_support::read_file(notes() / "a.md"), "x");
}

TEST(ByteArrayDecoder, FillsABufferFromTheTextAndStopsPastTheLimit) {
  // Only the named field is decoded, so the 300 in "x" raises no error.
  EXPECT_EQ(*usernotes::decode_byte_array(R"({"name":"a","bytes":[0,1,255],"x":[300]})", "bytes"),
            (std::vector<std::uint8_t>{0, 1, 255}));
  EXPECT_EQ(usernotes::decode_byte_array(R"({"bytes":[1,256]})", "bytes").error(),
            "invalid value: integer `256`, expected u8");
  EXPECT_EQ(usernotes::decode_byte_array(R"({"bytes":[1,-1]})", "bytes").error(),
            "invalid value: integer `-1`, expected u8");
  EXPECT_EQ(usernotes::decode_byte_array(R"({"bytes":[1.5]})", "bytes").error(),
            "invalid type: floating point `1.5`, expected u8");
  EXPECT_EQ(usernotes::decode_byte_array(R"({"bytes":"x"})", "bytes").error(),
            "invalid type: string \"x\", expected a sequence");
  EXPECT_EQ(usernotes::decode_byte_array(R"({"other":[]})", "bytes").error(), "missing field `bytes`");
  std::string big = "{\"bytes\":[";
  big.reserve(2 * usernotes::kMaxAssetBytes + 16);
  // The loop includes the limit itself, so it writes one value more than is allowed.
  for (std::size_t i = 0; i <= usernotes::kMaxAssetBytes; ++i) big += i ? ",0" : "0";
  big += "]}";
  EXPECT_EQ(usernotes::decode_byte_array(big, "bytes").error(), "image is too large (64 MB limit)");
  // The text ends in ",0]}", so removing two characters from four before the end takes out the
  // last ",0" and leaves exactly the limit.
  big.erase(big.size() - 4, 2);  // one fewer
  EXPECT_EQ(usernotes::decode_byte_array(big, "bytes")->size(), usernotes::kMaxAssetBytes);
}

TEST_F(Assets, ExportsNeverReplaceAFileAndStayOutOfListingAndSearch) {
  auto path = run("un_export", {{"name", "Week 3: plan?.md"}, {"content", "first findme"}});
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, (notes() / "_exports" / "Week 3_ plan_.md").string());
  // The first clash is numbered 2, and the number goes before the extension. Each content is read
  // back to show that it went to its own file.
  for (const std::string n : {"2", "3"}) {
    path = run("un_export", {{"name", "Week 3: plan?.md"}, {"content", "again " + n}});
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, (notes() / "_exports" / ("Week 3_ plan_ (" + n + ").md")).string());
    EXPECT_EQ(test_support::read_file(*path), "again " + n);
  }
  EXPECT_EQ(test_support::read_file(notes() / "_exports" / "Week 3_ plan_.md"), "first findme");
  // A file that no export wrote is protected in the same way; without an extension the number goes
  // at the end.
  put(notes() / "_exports" / "README", "the user's");
  EXPECT_EQ(*run("un_export", {{"name", "README"}, {"content", "r"}}), (notes() / "_exports" / "README (2)").string());
  EXPECT_EQ(test_support::read_file(notes() / "_exports" / "README"), "the user's");
  // An empty name falls back to export.md.
  ASSERT_TRUE(run("un_export", {{"name", ""}, {"content", "e"}}));
  EXPECT_EQ(test_support::read_file(notes() / "_exports" / "export.md"), "e");
  // The exports folder holds several files by now, and "findme" stands in the first of them, so
  // both empty answers show that the folder is skipped.
  EXPECT_EQ(*run("un_list"), Json::array());
  EXPECT_EQ(*run("un_search", {{"query", "findme"}}), Json::array());
}

}  // namespace
}  // namespace quarn::notes_test
