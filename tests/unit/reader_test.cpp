// The display-line reader on real files.
#include "findtxt/reader.h"
#include "search_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using search_test::FileFolder;

std::string x(int count, char c = 'x') {
  return std::string(count, c);
}

class Reader : public FileFolder {
protected:
  // Every display line of content, as the reader hands them out.
  std::vector<std::string> lines(const std::string &content) {
    open_fixture("LINES.TXT", content);
    std::vector<std::string> result;
    // The longest lines expected here take 81 bytes: 79 characters, LF and the closing zero, or 78
    // with CR LF.
    char slot[82];
    // Bounds the loop in case the reader never reports the end; the largest fixture has 1000
    // lines.
    for (int guard = 0; guard < 10000; ++guard) {
      const int got = findtxt::read_display_line(search_->reader, slot);
      EXPECT_GE(got, 0);
      // A negative result is recorded as a failure above and must end the loop as well, since
      // EXPECT_GE does not leave the function.
      if (got <= 0) {
        EXPECT_STREQ(slot, "");
        break;
      }
      result.emplace_back(slot);
    }
    // The end of the file stays the end.
    EXPECT_EQ(findtxt::read_display_line(search_->reader, slot), 0);
    close_fixture();
    return result;
  }
};

using Lines = std::vector<std::string>;

TEST_F(Reader, CutsFileIntoDisplayLines) {
  // A line holds 79 columns; CR takes one, LF none. A TAB counts 8, so after 71 characters it fits
  // (79) and after 72 it does not (80) and opens the next line. An overlong line breaks at its
  // last blank, which is dropped, and the word after it is carried over. A blank in first position
  // is no break. Bit 7 is stripped, and a form feed ends the line as CR LF.
  struct Case {
    std::string content;
    Lines expected;
  } cases[] = {
      {x(79) + "\n", {x(79) + "\n"}},
      {x(80) + "\n", {x(79) + "\n", "x\n"}},
      {x(78) + "\r\n", {x(78) + "\r\n"}},
      {x(79) + "\r\n", {x(79) + "\n", "\r\n"}},
      {x(70, 'a') + " " + x(12, 'b') + "\n", {x(70, 'a') + "\n", x(12, 'b') + "\n"}},
      {x(71) + "\t" + "yy\n", {x(71) + "\n", "yy\n"}},
      {x(72) + "\t" + "yy\n", {x(72) + "\n", "\tyy\n"}},
      {x(73) + "\t" + "yy\n", {x(73) + "\n", "\tyy\n"}},
      {x(79) + " yy\n", {x(79) + "\n", " yy\n"}},
      {" " + x(79) + "y\n", {" " + x(78) + "\n", "xy\n"}},
      {"a\fb", {"a\r\n", "b\n"}},
      {x(78) + "\f", {x(78) + "\r\n"}},
      {x(79) + "\f", {x(79) + "\n", "\r\n"}},
      {std::string("a\0b\n", 4), {"ab\n"}},
      {"\xe1\xa0\x89\x62\n", {"a \tb\n"}},
      {"abc", {"abc\n"}},
      {"", {}},
  };
  for (const Case &c : cases) EXPECT_EQ(lines(c.content), c.expected) << c.content;
}

TEST_F(Reader, EdgesOfTheCut) {
  // In the TAB row nine of them make 72 columns and the tenth would make 80, so it starts the next
  // line. In the 510 row six cuts of 79 take 474 characters and leave 36.
  struct Case {
    const char *what;
    std::string content;
    Lines expected;
  } cases[] = {
      {"80h is ignored like a zero byte",
       "a\x80"
       "b\n",
       {"ab\n"}},
      {"80h takes no column", x(40) + "\x80" + x(39) + "\n", {x(79) + "\n"}},
      {"8Ch is a form feed, A0h a blank",
       "a\x8c" + x(70) + "\xa0" + x(12, 'b') + "\n",
       {"a\r\n", x(70) + "\n", x(12, 'b') + "\n"}},
      {"8Ah at the limit is cut, then ends a line",
       x(79) + "\x8a"
               "b\n",
       {x(79) + "\n", "\n", "b\n"}},
      {"8Ah at the limit after a wrap ends the carried line",
       x(70) + " " + x(8, 'y') + "\x8a\n",
       {x(70) + "\n", x(8, 'y') + "\n", "\n"}},
      {"a TAB counts 8 wherever it stands",
       "\t\t\t\t\t\t\t\t\t\tz\n",
       {"\t\t\t\t\t\t\t\t\t\n", "\tz\n"}},
      {"no blank after the first position: hard cut",
       x(160) + "\n",
       {x(79) + "\n", x(79) + "\n", "xx\n"}},
      {"the wrap moves the last word only",
       "aa bb " + x(74, 'c') + "\n",
       {"aa bb\n", x(74, 'c') + "\n"}},
      {"a wrap at the end of the file",
       x(70, 'a') + " " + x(9, 'b'),
       {x(70, 'a') + "\n", x(9, 'b') + "\n"}},
      {"a line across two blocks",
       x(510) + "\n",
       {x(79) + "\n", x(79) + "\n", x(79) + "\n", x(79) + "\n", x(79) + "\n", x(79) + "\n",
        x(36) + "\n"}},
      {"control characters stay for clean_line",
       "a\x1b"
       "b\r\n",
       {"a\x1b"
        "b\r\n"}},
      {"a Ctrl-Z after the last line end is a line", "a\n\x1a", {"a\n", "\x1a\n"}},
  };
  // The label is printed on failure because many of these contents hold unprintable bytes.
  for (const Case &c : cases) EXPECT_EQ(lines(c.content), c.expected) << c.what;
}

TEST_F(Reader, ManyBlocksKeepEveryLine) {
  std::string content;
  Lines expected;
  // Lines of 7 to 10 bytes with mixed endings, about 9000 bytes in all, let block borders fall at
  // varying places within a line.
  for (int i = 0; i < 1000; ++i) {
    std::string line = "line " + std::to_string(i) + (i % 7 == 0 ? "\r\n" : "\n");
    content += line;
    expected.push_back(line);
  }
  EXPECT_EQ(lines(content), expected);
}

TEST_F(Reader, NextFileStartsAfresh) {
  // The first file ends right after a wrap: nothing of it may reach the next.
  EXPECT_EQ(lines(x(70, 'a') + " " + x(9, 'b')).size(), 2u);
  // A carried word left behind would show up in front of "next".
  EXPECT_EQ(lines("next\n"), Lines{"next\n"});
}

} // namespace
