// findtxt's screen paging against the recording console.
#include "findtxt/paging.h"
#include "findtxt/run.h"
#include "findtxt/settings.h"
#include "tests/fakes/fake_console.h"
#include "tests/unit/layer_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using fake::Call;
using fake::Event;
using findtxt::PauseMode;

class Paging : public ::testing::Test {
protected:
  // The recording console is shared by all tests in the program, so events, screen and keys of an
  // earlier test must go first.
  void SetUp() override { fake::reset(); }

  // Writes counted lines "<n>\n", each followed by pause_check with its flag.
  void write_lines(const std::vector<int> &end_of_block) {
    for (int flag : end_of_block) {
      // The text goes out before the check, so a pause comes after the line that brought it.
      dos::out_text((std::to_string(++written) + "\n").c_str());
      findtxt::pause_check(paging, flag);
    }
  }

  findtxt::Paging paging;
  // Keeps counting over several write_lines calls, so a test can clear the events and still know
  // the next number.
  int written = 0;
};

// The calls write_at makes for text at row, column.
std::vector<Event> write_at_calls(int attribute, int row, int column, const std::string &text) {
  // The cursor is set once even for empty text. "AB" at column 79 gives cursor 79, A, cursor 80,
  // B, cursor 81.
  std::vector<Event> calls{fake::set_cursor(row, column)};
  for (char c : text) {
    calls.push_back(fake::write_char(c, attribute));
    calls.push_back(fake::set_cursor(row, ++column));
  }
  return calls;
}

// Everything one pause does after the counted line that brought it.
std::vector<Event> pause_calls(int key) {
  // The prompt has 25 characters, so from column 26 it fills columns 26 to 50 and leaves 30 of the
  // 80 columns free on its right.
  std::vector<Event> calls = write_at_calls(0x70, 25, 26, "PRESS ANY KEY TO CONTINUE");
  calls.push_back(fake::read_key(key));
  // The blank overwrites column 1 only and leaves the cursor in column 2; the prompt stays on the
  // row. The newline after it is the empty line seen in standard output.
  for (const Event &e : write_at_calls(7, 25, 1, " ")) calls.push_back(e);
  calls.push_back(fake::out("\n"));
  return calls;
}

// The standard output of lines 1 to count with an empty line after each in
// pause_after.
std::string lines_with_pauses(int count, const std::vector<int> &pause_after) {
  std::string text;
  for (int n = 1; n <= count; ++n) {
    text += std::to_string(n) + "\n";
    for (int p : pause_after)
      if (p == n) text += "\n";
  }
  return text;
}

TEST(WriteAt, OneCharacterAtATimeWithTheCursorMovedOnAfterEach) {
  fake::reset();
  findtxt::write_at(0x70, 3, 79, "AB");
  EXPECT_EQ(fake::console.events, write_at_calls(0x70, 3, 79, "AB"));
  // The cursor moves on after the last character too, here one past the 80th column.
  EXPECT_EQ(fake::console.cursor_column, 81);
  // Rows and columns count from 1 in the calls but from 0 in the recorded arrays: column 79 is
  // index 78, row 3 is index 2.
  EXPECT_EQ(fake::screen_row(3).substr(78), "AB");
  EXPECT_EQ(fake::console.attributes[2][78], 0x70);

  fake::reset();
  findtxt::write_at(7, 25, 1, "");
  EXPECT_EQ(fake::console.events, std::vector<Event>{fake::set_cursor(25, 1)});
}

TEST_F(Paging, ScreenPausesAfterThe24thCountedLineWithThePromptOnTheBottomRow) {
  paging.pause_mode = PauseMode::Screen;
  fake::console.keys = {'x'};
  // One line short of the limit, so the next line alone must bring the pause.
  write_lines(std::vector<int>(23, 0));
  EXPECT_EQ(fake::events_of({Call::ReadKey}).size(), 0u);
  fake::console.events.clear();

  write_lines({0});
  std::vector<Event> expected{fake::out("24\n")};
  for (const Event &e : pause_calls('x')) expected.push_back(e);
  EXPECT_EQ(fake::console.events, expected);
  EXPECT_EQ(paging.line_counter, 0);
  EXPECT_EQ(fake::screen_row(25),
            std::string(25, ' ') + "PRESS ANY KEY TO CONTINUE" + std::string(30, ' '));
  // Indexes 25 and 49 are the first and last characters of the prompt; 50 and 0 lie outside it and
  // must keep attribute 7.
  EXPECT_EQ(fake::console.attributes[24][25], 0x70);
  EXPECT_EQ(fake::console.attributes[24][49], 0x70);
  EXPECT_EQ(fake::console.attributes[24][50], 7);
  EXPECT_EQ(fake::console.attributes[24][0], 7);
  EXPECT_EQ(fake::console.cursor_row, 25);
  EXPECT_EQ(fake::console.cursor_column, 2);
}

TEST_F(Paging, ScreenCountsEveryLineAcrossCallsAndIgnoresTheEndOfBlock) {
  paging.pause_mode = PauseMode::Screen;
  std::vector<int> flags(100, 0);
  for (int i = 5; i < 100; i += 7) flags[i] = 1; // closing separators do not pause here
  write_lines(flags);
  EXPECT_EQ(fake::console.out, lines_with_pauses(100, {24, 48, 72, 96}));
  EXPECT_EQ(fake::events_of({Call::ReadKey}).size(), 4u);
  // 100 lines hold four full screens of 24, and the 4 lines after the 96th are left in the
  // counter.
  EXPECT_EQ(paging.line_counter, 4);
}

TEST_F(Paging, WaitPausesOnlyAfterClosingSeparators) {
  paging.pause_mode = PauseMode::Wait;
  fake::console.keys = {'a', 'b'};
  std::vector<int> flags(30, 0); // past 24 without a pause
  flags.push_back(1);
  write_lines(flags);
  EXPECT_EQ(paging.line_counter, 0);
  fake::console.events.clear();
  write_lines({0, 0, 1});
  // Three separate writes are expected as one event, since the recorder joins output that no other
  // call interrupts.
  std::vector<Event> expected{fake::out("32\n33\n34\n")};
  // The first pause used up 'a', so this one must read 'b'.
  for (const Event &e : pause_calls('b')) expected.push_back(e);
  EXPECT_EQ(fake::console.events, expected);
  EXPECT_EQ(fake::console.out, lines_with_pauses(34, {31, 34}));
}

TEST_F(Paging, NoneNeverPausesAndTheCounterRunsOn) {
  // The pause mode is left alone here, so the test also holds the default of a new Paging to be no
  // pausing.
  std::vector<int> flags(100, 0);
  for (int i = 0; i < 100; i += 3) flags[i] = 1;
  write_lines(flags);
  EXPECT_EQ(fake::console.out, lines_with_pauses(100, {}));
  EXPECT_EQ(fake::events_of({Call::ReadKey, Call::SetCursor, Call::WriteChar}).size(), 0u);
  EXPECT_EQ(paging.line_counter, 100);
}

// Whole runs of findtxt over real files, with the recording console.
class PagedRun : public layer_test::HostFolder {
protected:
  void SetUp() override {
    // Must come before the files are made: it changes into the fresh folder, and the names below
    // are relative to it.
    HostFolder::SetUp();
    fake::reset();
    // This file has no hit, so it adds a header line to the report but no block and no summary.
    make_file("A.TXT", "nothing\n");
    for (const char *name : {"B.TXT", "C.TXT"})
      make_file(name, "one\ntwo\nHIT three\nfour\nfive\nsix\nHIT seven\neight\n");
  }

  // Taken by value because argv needs writable characters that live until run returns. There is no
  // program name: argv[0] is already the first option.
  void run(std::vector<std::string> args) {
    std::vector<char *> argv;
    for (std::string &arg : args) argv.push_back(arg.data());
    findtxt::run(static_cast<int>(argv.size()), argv.data());
  }

  // Standard output after the banner.
  static std::string report() { return fake::console.out.substr(fake::console.out.find("*")); }
  // Standard output written before the first key was read.
  static std::string before_first_key() {
    std::string text;
    for (const Event &e : fake::console.events) {
      if (e.call == Call::ReadKey) break;
      if (e.call == Call::Out) text += e.text;
    }
    // The report starts at the first asterisk, that of a file header. Without one, substr throws
    // and the test fails.
    return text.substr(text.find("*"));
  }
};

const std::string sep = std::string(39, '-') + "\n";
// With one line of context on each side a block is five counted lines: separator, before, hit,
// after, separator.
const std::string block3 = sep + "two\n[3] HIT three\nfour\n" + sep;
const std::string block7 = sep + "six\n[7] HIT seven\neight\n" + sep;
const std::string summary = "number of occurrences: 2\n\n";

TEST_F(PagedRun, TheCursorGoesToTheBottomRowBeforeTheBanner) {
  run({});
  std::vector<Event> start = write_at_calls(7, 25, 1, " ");
  // The expected text is the recorded output itself, so this comparison checks that the cursor
  // moves come first and nothing interrupts the output; the wording is checked below.
  start.push_back(fake::out(fake::console.out));
  EXPECT_EQ(fake::console.events, start);
  EXPECT_EQ(fake::console.out.substr(0, 11), "\nFINDTXT - ");
}

TEST_F(PagedRun, ScreenCountsAcrossFilesAndPausesInsideABlock) {
  fake::console.keys = {' '};
  run({"/W1,1", "/PS", "HIT", "*.TXT"});
  // Counted lines: A's header (1), B's header, blocks and summary (2-14), C's
  // header (15), its first block (16-20) and the second block up to its
  // after-context line (24).
  const std::string up_to_pause = "***** file name = A.TXT\n"
                                  "***** file name = B.TXT\n" +
                                  block3 + block7 + summary + "***** file name = C.TXT\n" + block3 +
                                  sep + "six\n[7] HIT seven\neight\n";
  EXPECT_EQ(before_first_key(), up_to_pause);
  // The extra newline comes from the pause. Only the closing separator and the two summary lines
  // follow, too few for a second one.
  EXPECT_EQ(report(), up_to_pause + "\n" + sep + summary);
  EXPECT_EQ(fake::events_of({Call::ReadKey}).size(), 1u);
}

TEST_F(PagedRun, WaitPausesAfterEveryBlockAndNeedsTheWindow) {
  run({"/W1,1", "/PW", "HIT", "*.TXT"});
  const std::string file = block3 + "\n" + block7 + "\n" + summary;
  EXPECT_EQ(report(), "***** file name = A.TXT\n***** file name = B.TXT\n" + file +
                          "***** file name = C.TXT\n" + file);
  // Two blocks in each of two files; A.TXT has none.
  EXPECT_EQ(fake::events_of({Call::ReadKey}).size(), 4u);

  for (const char *window : {"/W0,0", "/X"}) {
    // Without this the four key reads of the run above would still be counted.
    fake::reset();
    run({window, "/PW", "HIT", "*.TXT"});
    EXPECT_TRUE(fake::events_of({Call::ReadKey}).empty()) << window;
    // The summary already ends in an empty line, so three newlines in a row would betray a pause
    // beside it.
    EXPECT_EQ(report().find("\n\n\n"), std::string::npos) << window;
  }
}

} // namespace
