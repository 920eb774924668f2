// The pattern list, the matcher and the match modes.
#include "findtxt/patterns.h"
#include "findtxt/search.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using findtxt::MatchMode;

std::vector<std::string> parsed(const std::string &argument) {
  findtxt::PatternTable pattern_table;
  findtxt::parse_pattern_list(pattern_table, argument.c_str());
  std::vector<std::string> result;
  for (int i = 0; i < pattern_table.count; ++i) result.emplace_back(pattern_table.entries[i]);
  return result;
}

TEST(ParsePatternList, SplitsEscapesAndCuts) {
  const std::string x79(79, 'x'), x80(80, 'x');
  struct Case {
    std::string argument;
    std::vector<std::string> patterns;
  } cases[] = {
      {"abc,def", {"abc", "def"}},
      {"a\\,b", {"a,b"}},
      {"a\\\\,b", {"a\\,b"}}, // only the last backslash of a run is dropped
      {",a,,b,", {"", "a", "", "b"}},
      {"", {}},
      {"1,2,3,4,5,6,7,8,9,10,11,12", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
      {std::string(85, 'x'), {x80, "xxxxx"}},
      {x80 + ",y", {x80, "", "y"}},
      {x80 + ",", {x80, ""}},
      {x79 + "\\,y", {x79 + "\\", "", "y"}}, // the escape does not pass to the next piece
      {"t\\?,\\*", {"t\\?", "\\*"}},
      {"a\\b,c", {"a\\b", "c"}},
  };
  for (const Case &c : cases) EXPECT_EQ(parsed(c.argument), c.patterns) << c.argument;
}

TEST(ParsePatternList, ReparseForgetsEarlierPatterns) {
  parsed("a,b,c");
  EXPECT_EQ(parsed("z"), std::vector<std::string>{"z"});
}

struct MatchCase {
  const char *pattern;
  const char *line;
  int position; // -1: no match
};

void expect_matches(const MatchCase *cases, std::size_t count, bool case_insensitive) {
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_EQ(findtxt::match_pattern(cases[i].line, cases[i].pattern, case_insensitive),
              cases[i].position)
        << "pattern \"" << cases[i].pattern << "\" line \"" << cases[i].line << "\"";
  }
}

TEST(MatchPattern, WorkedExamplesIgnoringCase) {
  const MatchCase cases[] = {
      {"a*bc", "abxbc\n", -1}, // no backtracking to the later "b"
      {"x*yz", "xy1yz\n", -1},
      {"x*y*z", "x1y2y3z\n", 0},
      {"*bc", "abxbc\n", 2},
      {"abc?", "xxabc\n", 2},
      {"abc??", "xxabc\r\n", 2},
      {"abc???", "xxabc\r\n", -1},
      {"c?*x", "abc\n", -1},
      {"a*?", "abc\n", -1}, // the target of "*" is literal
      {"a*?", "ab?\n", 0},
      {"a*\\?", "xa\\b\n", 1},
      {"t\\?", "what?\n", 3},
      {"t\\?", "whatx\n", -1},
      {"t\\*", "t*\n", 0},
      {"t\\*", "tx\n", -1},
      {"HELLO", "hello\n", 0},
      {"hello", "say HELLO\n", 4},
      {"", "x\n", 0},
      {"*", "x\n", 0},
      {"?", "x\n", 0},
      {"", "", -1}, // an empty line never matches
      {"*", "", -1},
      {"**", "a*b\n", 0},
      {"**", "ab\n", -1},
      {"*\\b", "a\\b\n", 0}, // "*\" looks for a backslash, then "b" follows
      {"a\\b", "a\\b\n", 0}, // a lone backslash matches itself
      {"x\\", "x\\\n", 0},   // also at the end of the pattern
      {"end?", "the end\n", 4},
      {"a,b", "a,b\n", 0},
      {"[", "{\n", -1}, // only letters are folded
      {"@", "`\n", -1},
      {"\xe1", "a\n", -1}, // a pattern byte of 128 or more never matches
  };
  expect_matches(cases, std::size(cases), true);
}

TEST(MatchPattern, ExactCaseWithSlashC) {
  const MatchCase cases[] = {
      {"HELLO", "hello\n", -1},
      {"hello", "xhello\n", 1},
      {"*L", "hello\n", -1},
      {"h*L", "hellL\n", 0},
  };
  expect_matches(cases, std::size(cases), false);
}

bool hit(const char *patterns, MatchMode mode, const char *line) {
  auto search = std::make_unique<findtxt::Search>();
  findtxt::parse_pattern_list(search->pattern_table, patterns);
  search->settings.match_mode = mode;
  return findtxt::evaluate_patterns(*search, line);
}

TEST(EvaluatePatterns, FourModes) {
  struct Case {
    const char *patterns;
    const char *line;
    bool any, all, none_of, some_not_all;
  } cases[] = {
      {"err,fail", "an error\n", true, false, false, true},
      {"err,fail", "error: fail\n", true, true, false, false},
      {"err,fail", "all good\n", false, false, true, false},
      {"", "any line\n", false, true, true, false}, // the empty table
      {"err", "error\n", true, true, false, false}, // one pattern: never SomeNotAll
      {"err", "ok\n", false, false, true, false},
      {",x", "ok\n", true, false, false, true}, // an empty pattern matches every line
  };
  for (const Case &c : cases) {
    EXPECT_EQ(hit(c.patterns, MatchMode::Any, c.line), c.any) << c.patterns << " / " << c.line;
    EXPECT_EQ(hit(c.patterns, MatchMode::All, c.line), c.all) << c.patterns << " / " << c.line;
    EXPECT_EQ(hit(c.patterns, MatchMode::NoneOf, c.line), c.none_of)
        << c.patterns << " / " << c.line;
    EXPECT_EQ(hit(c.patterns, MatchMode::SomeNotAll, c.line), c.some_not_all)
        << c.patterns << " / " << c.line;
  }
}

TEST(EvaluatePatterns, EmptyTableAndEmptyLine) {
  // The empty line of a Ctrl-Z: no pattern matches it, not even an empty one.
  EXPECT_FALSE(hit(",", MatchMode::Any, ""));
  EXPECT_TRUE(hit(",", MatchMode::NoneOf, ""));
  EXPECT_TRUE(hit("", MatchMode::All, ""));
}

} // namespace
