/*
 * Drives the notes scheme handler with rows in note_assets and checks both kinds of answer: the
 * stored bytes with a content type and a cache header, or a 404 with nothing in it. Requests go
 * through a fixture helper that turns the handler's callback into a blocking call. The last two
 * tests need no store: they call the path decoder and the content type function directly.
 */
#include <gtest/gtest.h>

#include <future>

#include "lecture_fixture.h"
#include "notes/lecture_lookups.h"
#include "notes/lecture_scheme.h"

namespace quarn::notes::testing {
namespace {

const platform::Headers kCached{{"cache-control", "public, max-age=86400"}};

class NotesScheme : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // 'x%4', 'x%zz' and 'x%' hold percent signs that begin no valid escape, so these rows are
    // found only if the decoder leaves such text as it is.
    exec(
        "INSERT INTO note_assets VALUES('img/a.png', X'89504E47', 'h');"
        "INSERT INTO note_assets VALUES('img/My Diagram.PNG', X'01', 'h');"
        "INSERT INTO note_assets VALUES('A.gif', X'02', 'h');"
        "INSERT INTO note_assets VALUES('x%4', X'03', 'h');"
        "INSERT INTO note_assets VALUES('x%zz', X'04', 'h');"
        "INSERT INTO note_assets VALUES('x%', X'05', 'h');"
        "INSERT INTO note_assets VALUES('a/b.svg', X'06', 'h');"
        "INSERT INTO note_assets VALUES('LICENSE', X'07', 'h');"
        "INSERT INTO note_assets VALUES('docs.v2/readme', X'08', 'h');"
        "INSERT INTO note_assets VALUES('empty.webp', X'', 'h');"
        // "img/a.png" and a NUL: a NUL path is refused even when a row matches it byte for byte.
        "INSERT INTO note_assets VALUES(CAST(X'696D672F612E706E6700' AS TEXT), X'09', 'h');");
  }

  // Sends one request through the registered handler and waits for its answer.
  platform::SchemeResponse request(const std::string& path, bool app_page = true, platform::App* app = nullptr) {
    // A null argument means the fixture's app, so this helper cannot send a request without one;
    // the "before start-up" case builds its own request for that reason.
    platform::App* running = app != nullptr ? app : &app_;
    auto handler = lecture_scheme();
    platform::SchemeRequest req;
    req.app = running;
    req.method = "GET";
    req.uri = "notes://localhost" + path;
    req.path = path;
    req.app_page = app_page;
    // The future lets the test block whether the handler answers before it returns or later from
    // another thread. The handler must answer once only, since a second set_value throws.
    std::promise<platform::SchemeResponse> answer;
    auto future = answer.get_future();
    handler(req, [&answer](platform::SchemeResponse response) { answer.set_value(std::move(response)); });
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "no answer for " << path;
      return {};
    }
    return future.get();
  }

  static void expect_not_found(const platform::SchemeResponse& response, const std::string& what) {
    EXPECT_EQ(response.status, 404) << what;
    EXPECT_TRUE(response.content_type.empty()) << what << ": " << response.content_type;
    EXPECT_TRUE(response.headers.empty()) << what;
    EXPECT_TRUE(response.body.empty()) << what;
  }
};

TEST_F(NotesScheme, DecodesThePathAndServesTheStoredBytes) {
  const struct {
    const char* path;
    const char* type;
    std::string body;
  } cases[] = {
      {"/img/a.png", "image/png", "\x89PNG"},
      {"//img/a.png", "image/png", "\x89PNG"},
      {"/img/My%20Diagram.PNG", "image/png", "\x01"},
      {"/%41.gif", "image/gif", "\x02"},
      {"/x%4", "application/octet-stream", "\x03"},
      {"/x%zz", "application/octet-stream", "\x04"},
      {"/x%", "application/octet-stream", "\x05"},
      {"/a%2Fb.svg", "image/svg+xml", "\x06"},
      {"/LICENSE", "application/octet-stream", "\x07"},
      {"/docs.v2/readme", "application/octet-stream", "\x08"},
      {"/empty.webp", "image/webp", ""},
  };
  // The request "//img/a.png" loses both slashes, "%41.gif" finds A.gif and "a%2Fb.svg" finds
  // a/b.svg. A stored blob of zero bytes is still a 200, not a miss.
  for (const auto& c : cases) {
    const auto response = request(c.path);
    EXPECT_EQ(response.status, 200) << c.path;
    EXPECT_EQ(response.content_type, c.type) << c.path;
    EXPECT_EQ(response.headers, kCached) << c.path;
    EXPECT_EQ(response.body, c.body) << c.path;
  }
}

TEST_F(NotesScheme, AnswersAnEmpty404WheneverNothingMayBeServed) {
  expect_not_found(request("/missing.png"), "no row");
  // The byte FF decodes to the replacement character, so the look-up runs with a name that no row
  // has.
  expect_not_found(request("/%FF.png"), "invalid UTF-8");
  expect_not_found(request("/"), "empty path");
  expect_not_found(request("/img/a.png%00"), "NUL after a stored name");
  expect_not_found(request("/img%00/a.png"), "NUL inside a stored name");
  // This path is served in the test above; only the app_page flag differs.
  expect_not_found(request("/img/a.png", false), "a view that is not showing the app's pages");

  quarn::testing::FakeApp bare;  // no store registered
  expect_not_found(request("/img/a.png", true, &bare), "no store");

  auto handler = lecture_scheme();
  std::promise<platform::SchemeResponse> early;
  // The app is null while the page flag is true, so the flag cannot be what causes this 404.
  handler(platform::SchemeRequest{"GET", "notes://localhost/img/a.png", "/img/a.png", {}, {}, nullptr, true},
          [&early](platform::SchemeResponse r) { early.set_value(std::move(r)); });
  expect_not_found(early.get_future().get(), "before start-up");

  // Poisoning comes last so that each 404 above has its own cause and not a broken store.
  poison();
  expect_not_found(request("/img/a.png"), "poisoned store");
}

TEST_F(NotesScheme, AStoreFailureIsNotFound) {
  exec("DROP TABLE note_assets");
  expect_not_found(request("/img/a.png"), "missing table");
}

// Leading slashes go before decoding: "///a" gives "a", but "%2Fa" keeps its slash. UTF-8 is
// judged on the joined bytes, so "%C3%A9" stays one letter.
TEST(NotesSchemePath, PercentDecodingTable) {
  const struct {
    const char* raw;
    const char* decoded;
  } cases[] = {
      {"///a", "a"},           {"%41%62", "Ab"},       {"%2f%2F", "//"}, {"%4", "%4"}, {"%g1", "%g1"}, {"%", "%"},
      {"%FF", "\xEF\xBF\xBD"}, {"%C3%A9", "\xC3\xA9"}, {"a%20b", "a b"}, {"", ""},     {"/", ""},      {"%2Fa", "/a"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_scheme_path(c.raw), c.decoded) << c.raw;
}

// The type depends on the text after the last dot, in any letter case. A name without a dot counts
// as its own extension, so "png" is an image.
TEST(NotesSchemePath, ContentTypesByExtension) {
  const struct {
    const char* path;
    const char* type;
  } cases[] = {
      {"a.png", "image/png"},
      {"a.JPG", "image/jpeg"},
      {"a.jpeg", "image/jpeg"},
      {"a.gif", "image/gif"},
      {"a.WebP", "image/webp"},
      {"a.svg", "image/svg+xml"},
      {"a.avif", "image/avif"},
      {"a.bmp", "image/bmp"},
      {"favicon.ico", "image/x-icon"},
      {"a.png.txt", "application/octet-stream"},
      {"png", "image/png"},
      {"a.", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_of(c.path), c.type) << c.path;
}

}  // namespace
}  // namespace quarn::notes::testing
