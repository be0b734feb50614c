/*
 * Feeds JSON bodies to decode_raw_manifest, which yields up to three text fields or an error
 * message. The first test takes bodies that must decode and compares each field; the second takes
 * bodies that must fail and looks for an expected fragment in the error. Values are checked as
 * plain text: a version or date that is not well formed still decodes unchanged, so judging its
 * meaning is left to the code that uses it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "updates/manifest.h"

namespace {

using quarn::update::decode_raw_manifest;

TEST(RawManifest, KeepsTheThreeFieldsAsWrittenAndSkipsTheRest) {
  struct Case {
    const char* body;
    const char* version;
    // std::nullopt covers both an absent key and an explicit JSON null; the decoder does not tell
    // them apart.
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
  };
  const Case cases[] = {
      {R"({"version":"0.4.0","notes":"- fixes","pub_date":"2026-01-05T08:00:00Z"})", "0.4.0", "- fixes",
       "2026-01-05T08:00:00Z"},
      {R"({"version":"0.4.0"})", "0.4.0", std::nullopt, std::nullopt},
      {R"({"notes":null,"pub_date":null,"version":"v-not-semver"})", "v-not-semver", std::nullopt, std::nullopt},
      {R"({"version":"1.0.0","pub_date":"next Tuesday"})", "1.0.0", std::nullopt, "next Tuesday"},
      // Keys of the same names below the top level belong to other records and are skipped with them.
      {R"({"platforms":{"linux-x86_64":{"version":"9","url":"u","notes":[1,{"version":2}]}},"version":"1.0.0",)"
       R"("extra":[{"notes":"x"}],"n":1.5,"b":true,"z":null})",
       "1.0.0", std::nullopt, std::nullopt},
      {" \n\t{\"version\":\"1.0.0\"} \r\n ", "1.0.0", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto manifest = decode_raw_manifest(c.body);
    // Must stop the test on failure, because the lines below dereference the result.
    ASSERT_TRUE(manifest) << c.body << ": " << manifest.error();
    EXPECT_EQ(manifest->version, c.version) << c.body;
    EXPECT_EQ(manifest->notes, c.notes) << c.body;
    EXPECT_EQ(manifest->pub_date, c.pub_date) << c.body;
  }
}

TEST(RawManifest, RejectsRepeatsTrailingTextAndWrongShapes) {
  // The body is a std::string so that the row with an embedded NUL keeps its full length. As a C
  // string it would end at the NUL and look like a valid manifest.
  const std::pair<std::string, const char*> cases[] = {
      {R"({"version":"1.0.0","version":"2.0.0"})", "duplicate field `version`"},
      {R"({"notes":null,"version":"1.0.0","notes":"again"})", "duplicate field `notes`"},
      {R"({"pub_date":"a","version":"1.0.0","pub_date":"b"})", "duplicate field `pub_date`"},
      {R"({"version":"1.0.0"} x)", "expected end of input"},
      {R"({"version":"1.0.0"}{})", "expected end of input"},
      {std::string(R"({"version":"1.0.0"})") + '\0' + "junk", "expected end of input"},
      {R"({"notes":"only notes"})", "missing field `version`"},
      {R"({"version":null})", "invalid type: null, expected a string for field `version`"},
      {R"({"version":3})", "invalid type: integer `3`, expected a string for field `version`"},
      {R"({"version":"1.0.0","notes":{"en":"x"}})", "invalid type: map, expected a string or null for field `notes`"},
      {R"({"version":"1.0.0","pub_date":[]})",
       "invalid type: sequence, expected a string or null for field `pub_date`"},
      {R"(["version","1.0.0"])", "invalid type: sequence, expected struct RawManifest"},
      {R"("1.0.0")", "invalid type: string \"1.0.0\", expected struct RawManifest"},
      {"<html>", "syntax error"},
      {"", "syntax error"},
      {R"({"version":"1.0.0")", "syntax error"},
  };
  for (const auto& [body, error] : cases) {
    const auto manifest = decode_raw_manifest(body);
    ASSERT_FALSE(manifest) << body;
    // A substring match, so the message may carry other text around the fragment.
    EXPECT_NE(manifest.error().find(error), std::string::npos) << body << " -> " << manifest.error();
  }
}

}  // namespace
