/*
 * Checks the option parsers by their effect alone: a test fills a findtxt::Settings, hands a
 * parser the text that follows the option and compares the fields it leaves. The two table tests
 * build new Settings for each row, so no row leans on the one before. The pause test keeps one
 * object across its calls, because what an unknown value leaves behind is what it checks.
 */
#include "findtxt/run.h"

#include <gtest/gtest.h>

namespace {

using findtxt::MatchMode;
using findtxt::PauseMode;

struct WindowCase {
  const char *value; // what follows "/W"
  unsigned before;
  unsigned after;
};

TEST(ParseWindow, Table) {
  // At most two digits count, so "123,4" gives 12 and the stray 3 leaves the second number at 5. A
  // sum above 20 falls back to 10 and 10: "16" means 16 + 5 = 21.
  const WindowCase cases[] = {
      {"", 5, 5},       {"3", 3, 5},     {"3,1", 3, 1},   {"0,0", 0, 0},
      {"15", 15, 5},    {"16", 10, 10},  {"12,8", 12, 8}, {"12,9", 10, 10},
      {"123,4", 12, 5}, {",4", 5, 5},    {"7,", 7, 5},    {"99,99", 10, 10},
      {"0,20", 0, 20},  {"20,0", 20, 0}, {"x3", 5, 5},    {"3,x", 3, 5},
  };
  for (const WindowCase &c : cases) {
    SCOPED_TRACE(c.value);
    findtxt::Settings settings;
    findtxt::parse_window(settings, c.value);
    EXPECT_EQ(settings.before_count, c.before);
    EXPECT_EQ(settings.after_count, c.after);
    EXPECT_EQ(settings.ring_size, 21u);
  }
}

TEST(ParseMatchMode, Table) {
  const struct {
    const char *value;
    MatchMode mode;
  } cases[] = {
      {"O", MatchMode::Any},     {"o", MatchMode::Any},     {"A", MatchMode::All},
      {"NO", MatchMode::NoneOf}, {"no", MatchMode::NoneOf}, {"NA", MatchMode::SomeNotAll},
      {"", MatchMode::Any},      {"X", MatchMode::Any},     {"N", MatchMode::Any},
      {"NX", MatchMode::Any},    {"AX", MatchMode::All},    {"nOne", MatchMode::NoneOf},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    findtxt::Settings settings;
    // Starting from All shows that "" and "X" set Any instead of keeping the earlier mode.
    settings.match_mode = MatchMode::All;
    findtxt::parse_match_mode(settings, c.value);
    EXPECT_EQ(settings.match_mode, c.mode);
  }
}

TEST(ParsePauseMode, OtherValuesKeepTheEarlierMode) {
  findtxt::Settings settings;
  findtxt::parse_pause_mode(settings, "s");
  EXPECT_EQ(settings.pause_mode, PauseMode::Screen);
  findtxt::parse_pause_mode(settings, "X");
  EXPECT_EQ(settings.pause_mode, PauseMode::Screen);
  findtxt::parse_pause_mode(settings, "");
  EXPECT_EQ(settings.pause_mode, PauseMode::Screen);
  findtxt::parse_pause_mode(settings, "Wait");
  EXPECT_EQ(settings.pause_mode, PauseMode::Wait);
}

} // namespace
