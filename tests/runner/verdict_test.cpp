// The judging rule, the output normaliser and the run records as the pages see them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runner/records.h"
#include "runner/runner_fixture.h"
#include "runner/verdict.h"

namespace quarn {
namespace {

using verdict::Verdict;

// Feeds hand-built values to the normaliser, the judge, the case reader and the JSON writers, and
// starts no process. Most tests are tables: a row struct with a name, a PrintTo for messages, a
// fixture and one test body that runs for each row. Taken together, the judge's rows fix an order
// of rules: a timeout decides first, then a failed exit is either mle or runtime_error, and the
// output is compared only after a successful exit. Records are checked as dumped text, which pins
// key names and their order.
struct NormalizeRow {
  const char* name;
  std::string output;
  std::string expected;
  bool match;
};

void PrintTo(const NormalizeRow& row, std::ostream* os) { *os << row.name; }

class NormalizeTest : public ::testing::TestWithParam<NormalizeRow> {};

TEST_P(NormalizeTest, MatchesAsTheJudgeDoes) {
  const auto& row = GetParam();
  // Both sides are normalised, so blanks in the expected text are forgiven just as those in the
  // output are.
  EXPECT_EQ(verdict::normalize_output(row.output) == verdict::normalize_output(row.expected), row.match)
      << "output normalised to [" << verdict::normalize_output(row.output) << "]";
  // The remaining values describe 1 MB used of 256, no timeout and a successful exit, so only the
  // comparison of the texts can decide the verdict.
  const Verdict judged = verdict::judge_case({row.output, row.expected, 1, 256, false, true});
  EXPECT_EQ(judged, row.match ? Verdict::ok : Verdict::wrong_answer);
}

// In the first row the carriage return goes, then the blanks at the line ends, then the final
// newlines, which leaves "1 2\n3". Carriage returns must go before the trimming: in "x \t\r\ny"
// one would otherwise shield the blanks in front of it. Only spaces and tabs count as blanks, so a
// vertical tab or a no-break space at the end still makes a difference.
INSTANTIATE_TEST_SUITE_P(Table, NormalizeTest,
                         ::testing::Values(NormalizeRow{"trailing_blanks_cr_and_final_newlines", "1 2 \r\n3\t\n\n",
                                                        "1 2\n3", true},
                                           NormalizeRow{"leading_newlines", "\n\nabc", "abc", true},
                                           NormalizeRow{"leading_blank_is_significant", "a ", " a", false},
                                           NormalizeRow{"no_break_space_is_not_blank", "a\xC2\xA0", "a", false},
                                           NormalizeRow{"empty_matches_empty", "", "", true},
                                           NormalizeRow{"empty_matches_only_blanks", "", "\n \t\r\n\n", true},
                                           NormalizeRow{"inner_empty_lines_stay", "a\n\nb", "a\nb", false},
                                           NormalizeRow{"cr_inside_a_line_is_removed", "a\rb", "ab", true},
                                           NormalizeRow{"blanks_before_cr_are_trailing", "x \t\r\ny", "x\ny", true},
                                           NormalizeRow{"other_trailing_white_space_counts", "a\v", "a", false},
                                           NormalizeRow{"different_text", "42", "43", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Normalize, KeepsLeadingBlanksAndInnerEmptyLines) {
  // The first newline and the final ones go, "  a " loses only its trailing space, the empty line
  // in the middle stays, and the tab before b is kept while the one after it is removed.
  EXPECT_EQ(verdict::normalize_output("\n  a \n\n\tb\t\r\n\n"), "  a\n\n\tb");
}

struct JudgeRow {
  const char* name;
  verdict::CaseOutcome outcome;
  Verdict expected;
};

void PrintTo(const JudgeRow& row, std::ostream* os) { *os << row.name; }

class JudgeTest : public ::testing::TestWithParam<JudgeRow> {};

// Some rows satisfy more than one rule, such as a timeout that also went over the memory limit.
// They pin the order of the rules, not only each rule alone.
TEST_P(JudgeTest, FirstRuleThatAppliesDecides) {
  EXPECT_EQ(verdict::judge_case(GetParam().outcome), GetParam().expected);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// For a limit of 256 the mark is 0.97 * 256 = 248.32 and belongs to mle; nextafter gives the
// closest double below it, which is already runtime_error. Comparisons with NaN are false, so an
// unknown limit cannot lead to mle. With a successful exit memory plays no part: 900 of 256 is
// still ok, as "4\n" normalises to "4".
INSTANTIATE_TEST_SUITE_P(
    Table, JudgeTest,
    ::testing::Values(
        JudgeRow{"timed_out_with_right_output", {"4", "4", 1, 256, true, false}, Verdict::tle},
        JudgeRow{"timed_out_over_memory", {"", "", 900, 256, true, false}, Verdict::tle},
        JudgeRow{"crash_at_exactly_97_percent", {"", "", 0.97 * 256, 256, false, false}, Verdict::mle},
        JudgeRow{"crash_just_below_97_percent",
                 {"", "", std::nextafter(0.97 * 256, 0.0), 256, false, false},
                 Verdict::runtime_error},
        JudgeRow{"crash_with_little_memory", {"4", "4", 3, 256, false, false}, Verdict::runtime_error},
        JudgeRow{"crash_with_nan_limit", {"", "", 1e9, kNaN, false, false}, Verdict::runtime_error},
        JudgeRow{"exit_0_over_the_limit_is_judged_on_output", {"4\n", "4", 900, 256, false, true}, Verdict::ok},
        JudgeRow{"exit_0_wrong_output", {"5", "4", 1, 256, false, true}, Verdict::wrong_answer}),
    [](const auto& info) { return std::string(info.param.name); });

struct CaseSpecRow {
  const char* name;
  Json value;
  std::string stdin_text;
  std::string expected;
  bool hidden;
};

void PrintTo(const CaseSpecRow& row, std::ostream* os) { *os << row.name; }

class CaseSpecTest : public ::testing::TestWithParam<CaseSpecRow> {};

// A case is either an object with named keys or an array read by position as stdin, expected,
// hidden. In both forms hidden may be left out and is then false.
TEST_P(CaseSpecTest, ReadsBothForms) {
  const auto& row = GetParam();
  auto spec = run::case_spec_from_json(row.value);
  ASSERT_TRUE(spec) << spec.error();
  EXPECT_EQ(spec->stdin_text, row.stdin_text);
  EXPECT_EQ(spec->expected, row.expected);
  EXPECT_EQ(spec->hidden, row.hidden);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CaseSpecTest,
    ::testing::Values(
        CaseSpecRow{"object_without_hidden", {{"stdin", "1 2\n"}, {"expected", "3"}}, "1 2\n", "3", false},
        CaseSpecRow{"object_hidden", {{"stdin", ""}, {"expected", ""}, {"hidden", true}}, "", "", true},
        CaseSpecRow{"object_extra_keys_ignored", {{"stdin", "a"}, {"expected", "b"}, {"weight", 3}}, "a", "b", false},
        CaseSpecRow{"array_of_two", Json::array({"x", "y"}), "x", "y", false},
        CaseSpecRow{"array_of_three", Json::array({"x", "y", true}), "x", "y", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CaseSpec, RejectsMalformedCases) {
  // Covers arrays that are too short, missing keys, values of the wrong type and a value that is
  // neither object nor array.
  const struct {
    Json value;
    std::string error;
  } rows[] = {
      {Json::array({"only stdin"}), "invalid length 1"},
      {Json::array(), "invalid length 0"},
      {{{"stdin", "1"}}, "missing field `expected`"},
      {{{"expected", "1"}}, "missing field `stdin`"},
      {{{"stdin", 1}, {"expected", "1"}}, "invalid type: integer `1`, expected a string"},
      {Json::array({"a", "b", "yes"}), "invalid type: string \"yes\", expected a boolean"},
      {"text", "invalid type: string \"text\", expected struct CaseSpec"},
  };
  for (const auto& row : rows) {
    auto spec = run::case_spec_from_json(row.value);
    ASSERT_FALSE(spec) << row.value.dump();
    // Only the start of the message is compared, so text that follows it may vary.
    EXPECT_TRUE(spec.error().starts_with(row.error)) << spec.error();
  }
}

TEST(Records, CaseResultKeysInOrder) {
  // The memory value is a whole number on purpose: it must be written as 1.0, not 1.
  const run::CaseResult result{2, Verdict::wrong_answer, 15, 1.0, "out", true};
  EXPECT_EQ(run::to_json(result).dump(),
            R"({"index":2,"verdict":"wrong_answer","timeMs":15,"memoryMb":1.0,"stdout":"out","hidden":true})");
}

TEST(Records, ExecResultKeysAndVerdictStrings) {
  // With no cases the key is still written, as an empty array.
  run::ExecResult result{Verdict::compile_error, "boom", {}};
  EXPECT_EQ(run::to_json(result).dump(), R"({"verdict":"compile_error","compileOutput":"boom","cases":[]})");
  const Verdict all[] = {Verdict::ok,  Verdict::wrong_answer,  Verdict::tle,
                         Verdict::mle, Verdict::runtime_error, Verdict::compile_error};
  const char* names[] = {"ok", "wrong_answer", "tle", "mle", "runtime_error", "compile_error"};
  // The two arrays are matched by position, so a new verdict has to be added at the same place in
  // both.
  for (std::size_t i = 0; i < std::size(all); ++i) EXPECT_EQ(verdict::verdict_name(all[i]), names[i]);
}

TEST(Records, OverallVerdictIsTheFirstCaseThatIsNotOk) {
  auto cases = [](std::initializer_list<Verdict> verdicts) {
    std::vector<run::CaseResult> out;
    // The index is taken from the size before the push, so the cases are numbered from 0.
    for (auto v : verdicts) out.push_back(run::CaseResult{out.size(), v, 0, 0, "", false});
    return out;
  };
  EXPECT_EQ(run::overall_verdict(cases({Verdict::ok, Verdict::ok})), Verdict::ok);
  // The position decides, not how serious a verdict is: a later tle does not replace the
  // wrong_answer in case 0, and below, mle in case 1 wins over the runtime_error after it.
  EXPECT_EQ(run::overall_verdict(cases({Verdict::wrong_answer, Verdict::ok, Verdict::ok, Verdict::tle})),
            Verdict::wrong_answer);
  EXPECT_EQ(run::overall_verdict(cases({Verdict::ok, Verdict::mle, Verdict::runtime_error})), Verdict::mle);
}

}  // namespace
}  // namespace quarn
