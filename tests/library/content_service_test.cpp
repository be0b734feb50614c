/*
 * Checks, on literal inputs and without any network, how content service replies are decoded and
 * how its request URLs are built. Bodies go to decode_manifest and decode_latest, which return
 * either a value or an error text; keys they don't use are ignored, while the fixed keys must
 * appear once with the right type. The URL tests cover escaping of single values first and then
 * the finished addresses that rely on it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/net/http_client.h"
#include "library/content_service.h"

namespace quarn::library {
namespace {

using Files = std::map<std::string, std::string>;

TEST(DecodeManifest, ReadsSectionsAndFiles) {
  // The repeated buildId inside extra and the odd files key inside note must not count: the rules
  // for fixed keys apply only at their own level, not inside ignored values.
  auto m = decode_manifest(R"({"buildId":"b7","extra":{"buildId":1,"buildId":2},
      "sections":{"sql":{"files":{"content/sql/q.md":"h3"},"note":[1,{"files":0}]},
                  "dsa":{"files":{"content/dsa/b.md":"h2","content/dsa/a.md":"h1"}}}})");
  ASSERT_TRUE(m.has_value()) << m.error();
  EXPECT_EQ(m->build_id, "b7");
  ASSERT_EQ(m->sections.size(), 2u);
  // The body lists sql first, so this shows that the map's order counts and not the order of
  // arrival.
  EXPECT_EQ(m->sections.begin()->first, "dsa");
  EXPECT_EQ(m->sections.at("dsa"), (Files{{"content/dsa/a.md", "h1"}, {"content/dsa/b.md", "h2"}}));
  EXPECT_EQ(m->sections.at("sql"), (Files{{"content/sql/q.md", "h3"}}));
}

TEST(DecodeManifest, OrdersSectionsAndPathsByBytes) {
  auto m = decode_manifest(R"({"buildId":"b","sections":{
      "é":{"files":{}},"Z":{"files":{}},"a":{"files":{"content/a/é.md":"1","content/a/z.md":"2","content/a/B.md":"3"}}}})");
  ASSERT_TRUE(m.has_value()) << m.error();
  std::vector<std::string> sections, paths;
  for (const auto& [name, files] : m->sections) sections.push_back(name);
  for (const auto& [path, hash] : m->sections.at("a")) paths.push_back(path);
  // Z is byte 5A and a is 61, so capitals come first; é starts with C3 in UTF-8 and lands after
  // every ASCII letter. A locale-aware comparison would order these differently.
  EXPECT_EQ(sections, (std::vector<std::string>{"Z", "a", "é"}));
  EXPECT_EQ(paths, (std::vector<std::string>{"content/a/B.md", "content/a/z.md", "content/a/é.md"}));
}

// Unlike the fixed keys, section names and paths may repeat. The second dsa replaces the first one
// whole, so x.md disappears instead of being merged in, and within it new wins over mid.
TEST(DecodeManifest, RepeatedNamesAndPathsKeepTheirLastValue) {
  auto m = decode_manifest(R"({"buildId":"b","sections":{
      "dsa":{"files":{"content/dsa/a.md":"old","content/dsa/x.md":"gone"}},
      "dsa":{"files":{"content/dsa/a.md":"mid","content/dsa/a.md":"new"}}}})");
  ASSERT_TRUE(m.has_value()) << m.error();
  EXPECT_EQ(m->sections.at("dsa"), (Files{{"content/dsa/a.md", "new"}}));
}

TEST(DecodeManifest, RefusesMissingRepeatedOrMistypedFixedKeys) {
  const struct {
    const char* body;
    const char* error;
  } cases[] = {
      {R"({"sections":{}})", "missing field `buildId`"},
      {R"({"buildId":"b"})", "missing field `sections`"},
      {R"({"buildId":"b","sections":{"dsa":{}}})", "missing field `files`"},
      {R"({"buildId":"a","buildId":"b","sections":{}})", "duplicate field `buildId`"},
      {R"({"buildId":"b","sections":{},"sections":{}})", "duplicate field `sections`"},
      {R"({"buildId":"b","sections":{"dsa":{"files":{},"files":{}}}})", "duplicate field `files`"},
      // A repeated files key fails even in a section that a later one of the same name replaces.
      {R"({"buildId":"b","sections":{"dsa":{"files":{},"files":{}},"dsa":{"files":{}}}})", "duplicate field `files`"},
      {R"({"buildId":7,"sections":{}})", "invalid type: integer `7`, expected a string"},
      {R"({"buildId":"b","sections":[]})", "invalid type: sequence, expected a map"},
      {R"({"buildId":"b","sections":{"dsa":{"files":{"p":1}}}})", "invalid type: integer `1`, expected a string"},
      {R"({"buildId":"b","sections":{"dsa":{"files":null}}})", "invalid type: null, expected a map"},
      {R"(["b"])", "invalid type: sequence, expected struct Manifest"},
      {R"({"buildId":"b","sections":{}} trailing)", "parse error"},
      {"", "parse error"},
  };
  for (const auto& c : cases) {
    auto m = decode_manifest(c.body);
    ASSERT_FALSE(m.has_value()) << c.body;
    // Every failure carries this prefix, even for an empty body. The specific part is searched for
    // anywhere in the message, so text around it, such as a position, may vary.
    EXPECT_TRUE(m.error().starts_with("error decoding response body: ")) << m.error();
    EXPECT_NE(m.error().find(c.error), std::string::npos) << c.body << " -> " << m.error();
  }
}

TEST(DecodeLatest, NeedsExactlyOneBuildId) {
  const struct {
    const char* body;
    bool ok;
    // Holds the expected build id when ok is true and a fragment of the error otherwise. The
    // second row shows that sections, here repeated and not even a map, is ignored by this
    // decoder.
    const char* value_or_error;
  } cases[] = {
      {R"({"buildId":"2024-05-01.3"})", true, "2024-05-01.3"},
      {R"({"buildId":"b","sections":1,"sections":2})", true, "b"},
      {R"({})", false, "missing field `buildId`"},
      {R"({"buildId":"a","buildId":"b"})", false, "duplicate field `buildId`"},
      {R"({"buildId":null})", false, "invalid type: null, expected a string"},
      {R"("b")", false, "expected struct Latest"},
  };
  for (const auto& c : cases) {
    auto latest = decode_latest(c.body);
    ASSERT_EQ(latest.has_value(), c.ok) << c.body;
    if (c.ok) {
      EXPECT_EQ(latest->build_id, c.value_or_error);
    } else {
      EXPECT_NE(latest.error().find(c.value_or_error), std::string::npos) << latest.error();
    }
  }
}

TEST(QueryEscaping, EscapesEveryByteButUnreservedOnes) {
  const struct {
    std::string value;
    std::string escaped;
  } cases[] = {
      {"content/dsa/two-sum.md", "content%2Fdsa%2Ftwo-sum%2Emd"},
      {"a&b#c+d e%f~", "a%26b%23c%2Bd%20e%25f~"},
      {"\xC3\xA9", "%C3%A9"},
      {"7+1", "7%2B1"},
      {"AZaz09-_~", "AZaz09-_~"},
      {"?=;\n", "%3F%3D%3B%0A"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sync::escape_query_value(c.value), c.escaped) << c.value;
}

TEST(ContentUrls, EscapeBothBuildAndPath) {
  EXPECT_EQ(latest_url("http://h"), "http://h/v1/latest");
  // A bare plus in a query is commonly read as a space, which would ask for build "7 1" instead of
  // 7+1.
  EXPECT_EQ(manifest_url("http://h", "7+1"), "http://h/v1/manifest?build=7%2B1");
  // Left unescaped, the ampersand would end the path at content/dsa/a and start another parameter.
  EXPECT_EQ(file_url("http://h", "7+1", "content/dsa/a&b.md"),
            "http://h/v1/file?build=7%2B1&path=content%2Fdsa%2Fa%26b%2Emd");
}

}  // namespace
}  // namespace quarn::library
