#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "sites/scripts.h"

namespace quarn::sites {
namespace {

struct Rule {
  std::vector<std::string> selectors;
  std::vector<std::string> declarations;
};

std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \n") - first + 1);
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
    if (auto part = trim(text.substr(start, at - start)); !part.empty()) out.push_back(part);
    start = at + 1;
  }
  if (auto part = trim(text.substr(start)); !part.empty()) out.push_back(part);
  return out;
}

std::vector<Rule> rules(std::string_view sheet) {
  std::vector<Rule> out;
  const std::string text(sheet);
  std::size_t at = 0;
  for (auto open = text.find('{'); open != std::string::npos; open = text.find('{', at)) {
    const auto close = text.find('}', open);
    out.push_back({split(text.substr(at, open - at), ','), split(text.substr(open + 1, close - open - 1), ';')});
    at = close + 1;
  }
  return out;
}

// The dark sheet is scoped to the root's data-quarn-dark, wins over the page's own rules, and keeps
// its rule groups in this order, each with these declarations.
TEST(DarkSheet, EveryRuleIsScopedImportantAndInItsPlace) {
  const std::string_view sheet = dark_sheet();
  EXPECT_EQ(sheet.size(), 4909u);
  const std::vector<std::pair<std::string, std::string>> expected{
      {"html[data-quarn-dark]", "color-scheme:dark"},
      {"html[data-quarn-dark]", "background:#0e1013;color:#cdd0d6"},
      {"html[data-quarn-dark] #body", "background:transparent;color:#cdd0d6"},
      {"html[data-quarn-dark] .roundbox",
       "background:#16181d;border:1px solid #23262d;box-shadow:none;border-radius:10px"},
      {"html[data-quarn-dark] .caption", "background:#1b1e24;color:#eef0f3;border-color:#23262d"},
      {"html[data-quarn-dark] #header", "background:#16181d;border-color:#23262d"},
      {"html[data-quarn-dark] h1", "color:#eef0f3"},
      {"html[data-quarn-dark] a", "color:#5aa0ff"},
      {"html[data-quarn-dark] a:hover", "color:#83b8ff"},
      {"html[data-quarn-dark] pre", "background:#0a0c0f;color:#dce0e6;border-color:#23262d"},
      {"html[data-quarn-dark] .sample-test .input", "background:#0a0c0f;border:1px solid #23262d;border-radius:8px"},
      {"html[data-quarn-dark] .sample-test .title", "color:#b8bdc6"},
      {"html[data-quarn-dark] table", "background:transparent;color:#cdd0d6;border-color:#23262d"},
      {"html[data-quarn-dark] th", "background:#1b1e24"},
      {"html[data-quarn-dark] input", "background:#16181d;color:#e6e8ec;border-color:#2b2f37"},
      {"html[data-quarn-dark] hr", "border-color:#23262d"},
      {"html[data-quarn-dark] .MathJax", "color:#dce0e6"},
      {"html[data-quarn-dark] .MathJax_SVG svg", "fill:currentColor;stroke:currentColor"},
      {"html[data-quarn-dark] img.tex-formula", "filter:invert(1) hue-rotate(180deg) brightness(1.05)"},
  };
  const auto found = rules(sheet);
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(found[i].selectors.front(), expected[i].first);
    for (const auto& selector : found[i].selectors) EXPECT_TRUE(selector.starts_with("html[data-quarn-dark]"));
    std::string plain;
    for (const auto& declaration : found[i].declarations) {
      const bool scheme = declaration.starts_with("color-scheme");
      EXPECT_EQ(declaration.ends_with("!important"), !scheme) << declaration;
      plain += (plain.empty() ? "" : ";") + (scheme ? declaration : declaration.substr(0, declaration.size() - 10));
    }
    EXPECT_EQ(plain, expected[i].second);
  }
}

TEST(PanelScripts, TheMirrorGoesToTheMainHostNameKeepingThePort) {
  const std::string script = mirror_fallback_script();
  std::smatch main;
  ASSERT_TRUE(std::regex_search(script, main, std::regex(R"(var MAIN = "([^"]*)")")));
  EXPECT_FALSE(main[1].str().empty());
  EXPECT_EQ(main[1].str().find(':'), std::string::npos) << main[1];
  EXPECT_EQ(main[1].str().find('/'), std::string::npos) << main[1];
}

}  // namespace
}  // namespace quarn::sites
