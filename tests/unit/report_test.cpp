// scan_file on real files: context window, hit blocks, long-line cut,
// summary and output list. Standard output is recorded by the fake console.
#include "search_fixture.h"
#include "tests/fakes/fake_console.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string sep = "---------------------------------------\n";

// "L1\n" ... "Ln\n", with the lines named in hits reading "HIT i" instead.
std::string numbered(int count, std::initializer_list<int> hits = {}) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    bool is_hit = false;
    for (int h : hits) is_hit = is_hit || h == i;
    text += (is_hit ? "HIT " : "L") + std::to_string(i) + "\n";
  }
  return text;
}

std::string line(int i) {
  return "L" + std::to_string(i) + "\n";
}
std::string lines(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += line(i);
  return text;
}
std::string plain_hit(int i) {
  return "HIT " + std::to_string(i) + "\n";
}
std::string hit(int i) {
  return "[" + std::to_string(i) + "] HIT " + std::to_string(i) + "\n";
}
std::string summary(int count) {
  return "number of occurrences: " + std::to_string(count) + "\n\n";
}

class Scan : public search_test::FileFolder {
protected:
  void SetUp() override {
    FileFolder::SetUp();
    findtxt::parse_pattern_list(search_->pattern_table, "hit");
  }

  void window(unsigned before, unsigned after) {
    settings().before_count = before;
    settings().after_count = after;
    settings().ring_size = findtxt::ring_slots;
  }

  // Standard output of scanning content. Without pauses, every written line
  // must have been followed by one pause_check.
  std::string scan(const std::string &content, const char *path = "F.TXT") {
    open_fixture("F.TXT", content);
    fake::reset();
    const int counted_before = writer_.paging.line_counter;
    scan_open_fixture(path);
    close_fixture();
    const std::string out = fake::console.out;
    if (settings().pause_mode == findtxt::PauseMode::None) {
      int written_lines = 0;
      for (char c : out) written_lines += c == '\n';
      EXPECT_EQ(writer_.paging.line_counter - counted_before, written_lines);
    }
    return out;
  }
};

TEST_F(Scan, HitLinesWithoutWindow) {
  EXPECT_EQ(scan(numbered(5, {2, 4})), hit(2) + hit(4) + summary(2));
  EXPECT_EQ(scan(numbered(5)), "");
  EXPECT_EQ(scan(""), "");
}

TEST_F(Scan, ZeroWindowWritesNoSeparators) {
  const std::string content = numbered(30, {1, 15, 30});
  const std::string plain = scan(content);
  window(0, 0);
  EXPECT_EQ(scan(content), plain);
  EXPECT_EQ(plain, hit(1) + hit(15) + hit(30) + summary(3));
}

TEST_F(Scan, ContextNearTheEdgesOfTheFile) {
  window(5, 5);
  EXPECT_EQ(scan(numbered(8, {1})), sep + hit(1) + lines(2, 6) + sep + summary(1));
  EXPECT_EQ(scan(numbered(10, {3})), sep + lines(1, 2) + hit(3) + lines(4, 8) + sep + summary(1));
  EXPECT_EQ(scan(numbered(10, {10})), sep + lines(5, 9) + hit(10) + sep + summary(1));
  // Fewer lines than the initial fill wants: all are processed.
  EXPECT_EQ(scan(numbered(3, {2})), sep + line(1) + hit(2) + line(3) + sep + summary(1));
}

TEST_F(Scan, BlocksAreNeverMerged) {
  window(2, 2);
  EXPECT_EQ(scan(numbered(20, {10, 12})),
            sep + lines(8, 9) + hit(10) + line(11) + plain_hit(12) + sep + //
                sep + plain_hit(10) + line(11) + hit(12) + lines(13, 14) + sep + summary(2));
}

TEST_F(Scan, FullBeforeWindow) {
  window(20, 0);
  EXPECT_EQ(scan(numbered(30, {21, 25})), sep + lines(1, 20) + hit(21) + sep + //
                                              sep + lines(5, 20) + plain_hit(21) + lines(22, 24) +
                                              hit(25) + sep + summary(2));
}

TEST_F(Scan, FullAfterWindowWithExactlyTwentyOneLines) {
  window(0, 20);
  EXPECT_EQ(scan(numbered(21, {1, 2})), sep + hit(1) + plain_hit(2) + lines(3, 21) + sep + //
                                            sep + hit(2) + lines(3, 21) + sep + summary(2));
  EXPECT_EQ(scan(numbered(40, {21})), sep + hit(21) + lines(22, 40) + sep + summary(1));
}

TEST_F(Scan, LongHitLinesAreCutInTheirSlot) {
  // The cut line comes back cut as before-context of the next hit; context
  // lines themselves are never cut.
  window(1, 1);
  const std::string hit79 = "hit" + std::string(76, 'x');
  const std::string ctx79 = std::string(79, 'c');
  EXPECT_EQ(scan(hit79 + "\n" + hit79 + "\n" + ctx79 + "\n"),
            sep + "[1] " + hit79.substr(0, 75) + "\n" + hit79 + "\n" + sep + //
                sep + hit79.substr(0, 75) + "\n" + "[2] " + hit79.substr(0, 75) + "\n" + ctx79 +
                "\n" + sep + summary(2));
  // As context it is cut for its own number, not for that of the new hit.
  window(1, 0);
  EXPECT_EQ(scan(std::string(8, '\n') + hit79 + "\n" + hit79 + "\n"),
            sep + "\n" + "[9] " + hit79.substr(0, 75) + "\n" + sep + //
                sep + hit79.substr(0, 75) + "\n" + "[10] " + hit79.substr(0, 74) + "\n" + sep +
                summary(2));
}

TEST_F(Scan, LongLineCutByPrefixWidth) {
  struct Case {
    int line_number;
    int length; // characters before the LF
    int kept;
  } cases[] = {
      {7, 79, 75},
      {5, 76, 75},
      {5, 75, 75},
      {9, 72, 72},
      {12345, 72, 71},
      {9999, 72, 72},
      {10, 74, 74},
      {10, 75, 74},
      {100000, 71, 70}, // nine-character prefix:
                        // never over 80 characters
      {100000, 70, 70},
  };
  for (const Case &c : cases) {
    // Built by appending: g++ 12 warns wrongly (-Wrestrict) on chains of "+".
    std::string text(c.length, 'y');
    text.replace(0, 3, "hit");
    std::string content(c.line_number - 1, '\n');
    content.append(text).append("\n");
    std::string expected = "[";
    expected.append(std::to_string(c.line_number)).append("] ");
    expected.append(text, 0, c.kept).append("\n");
    EXPECT_EQ(scan(content), expected + summary(1)) << c.line_number << " / " << c.length;
  }
}

TEST_F(Scan, CtrlZAfterTheLastLineIsAnEmptyLine) {
  window(0, 1);
  EXPECT_EQ(scan("a\nhit\n\x1a"), sep + "[2] hit\n" + "\n" + sep + summary(1));
  settings().match_mode = findtxt::MatchMode::NoneOf;
  window(0, 0);
  EXPECT_EQ(scan("hit\n\x1a"), "[2] \n" + summary(1));
}

TEST_F(Scan, ControlCharactersAreDroppedEverywhere) {
  window(1, 1);
  findtxt::parse_pattern_list(search_->pattern_table, "ab");
  // DEL is no control character here: it stays.
  EXPECT_EQ(scan("x\x01y\r\na\x1b"
                 "b\x07\n\tz\x1c\x7f\f"),
            sep + "xy\r\n" + "[2] ab\n" + "\tz\x7f\r\n" + sep + summary(1));
}

TEST_F(Scan, BrokenPhysicalLineNumbersEachDisplayLine) {
  // Line 2 ends at the wrap before "hitter", which begins line 3.
  EXPECT_EQ(scan("intro\n" + std::string(70, 'z') + " some hitter\n"), "[3] hitter\n" + summary(1));
}

TEST_F(Scan, WaitPausesOnlyAfterClosingSeparators) {
  // A pause ends with an empty line of its own on standard output.
  settings().pause_mode = findtxt::PauseMode::Wait;
  window(1, 0);
  const std::string out = scan(numbered(5, {2, 4}));
  settings().pause_mode = findtxt::PauseMode::None;
  EXPECT_EQ(out,
            sep + line(1) + hit(2) + sep + "\n" + sep + line(3) + hit(4) + sep + "\n" + summary(2));
}

TEST_F(Scan, OutputListGetsOneFlushedRecordPerFileWithHits) {
  settings().output_list = dos::open_append("OUT.LST");
  ASSERT_NE(settings().output_list, dos::no_handle);
  scan(numbered(3, {1}), "SUB\\F.TXT");
  EXPECT_EQ(host_content("OUT.LST"), "SUB\\F.TXT\r\n"); // there before the list is closed
  scan(numbered(3), "NOHIT.TXT");
  scan(numbered(3, {3}), "AGAIN.TXT");
  EXPECT_EQ(host_content("OUT.LST"), "SUB\\F.TXT\r\nAGAIN.TXT\r\n");
  dos::close_file(settings().output_list);
}

// The host refuses to read a process's memory at address 0: a real read error
// on the very first block.
constexpr const char *unreadable = "\\proc\\self\\MEM";

TEST_F(Scan, ReadErrorDuringTheFillWritesOnlyItsMessage) {
  file_ = dos::open_read(unreadable);
  if (file_ == dos::no_handle) GTEST_SKIP() << "no unreadable file on this host";
  settings().output_list = dos::open_append("OUT.LST");
  settings().match_mode = findtxt::MatchMode::NoneOf; // every line would be a hit
  window(0, 3);
  fake::reset();
  const int counted_before = writer_.paging.line_counter;
  scan_open_fixture("MEM");
  EXPECT_EQ(fake::console.out, "CAN'T READ FILE\n");
  EXPECT_EQ(writer_.paging.line_counter, counted_before); // the message is not counted
  dos::close_file(settings().output_list);
  EXPECT_EQ(host_content("OUT.LST"), "");
}

TEST_F(Scan, ReaderStartsAfreshAfterAReadError) {
  file_ = dos::open_read(unreadable);
  if (file_ == dos::no_handle) GTEST_SKIP() << "no unreadable file on this host";
  search_->reader.file = file_;
  fake::reset();
  char slot[findtxt::slot_size] = "stale";
  EXPECT_LT(findtxt::read_display_line(search_->reader, slot), 0);
  EXPECT_EQ(fake::console.out, ""); // the caller reports it
  EXPECT_STREQ(slot, "");
  EXPECT_EQ(search_->reader.unread_count, 0);
  EXPECT_EQ(scan("hit\n"), "[1] hit\n" + summary(1));
}

} // namespace
