// swaptxt's string handling: copy_limited, match_literal, the changed line
// and backup names.
#include "common/file_walk.h"
#include "swaptxt/rewrite.h"
#include "swaptxt/run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace std::string_literals;

// Clears the whole settings object first, so nothing from an earlier case carries over. match and
// changed pass no pattern along, so this has to run before them.
void use_strings(const char *search, const char *replacement, bool case_insensitive = false) {
  swaptxt::settings = swaptxt::Settings{};
  swaptxt::settings.case_insensitive = case_insensitive;
  swaptxt::settings.match_length = swaptxt::copy_limited(search, swaptxt::settings.search_string);
  swaptxt::copy_limited(replacement, swaptxt::settings.replacement_string);
}

// The length is passed along, so a NUL byte inside the line does not end it. The result is an
// index, or -1 for no match.
int match(const std::string &line, int start = 0) {
  return swaptxt::match_literal(line.data(), static_cast<int>(line.size()), start);
}

// Copies the result out by its length, so NUL bytes survive and the next call may overwrite the
// static buffer.
std::string changed(const std::string &line) {
  static char buffer[swaptxt::changed_size];
  int first = match(line);
  int length =
      swaptxt::build_changed_line(line.data(), static_cast<int>(line.size()), first, buffer);
  return std::string(buffer, static_cast<std::size_t>(length));
}

// At most 80 characters are stored, and an escaped question mark takes two of them but counts as
// one: 78 q's plus \? just fit and give 79. In \\? only the second backslash joins the question
// mark, so three stored characters have length 2.
TEST(CopyLimited, MatchLengthCountsEscapedQuestionMarkAsOne) {
  struct Case {
    std::string text, stored;
    int match_length;
  } cases[] = {
      {"OLD", "OLD", 3},
      {"", "", 0},
      {"a\\?b", "a\\?b", 3},
      {"\\\\?", "\\\\?", 2},
      {"x?z", "x?z", 3},
      {"a\\b", "a\\b", 3},
      {std::string(100, 'q'), std::string(80, 'q'), 80},
      // The "?" after the 80th character is dropped, so the backslash stands alone.
      {std::string(79, 'q') + "\\?", std::string(79, 'q') + "\\", 80},
      {std::string(78, 'q') + "\\?", std::string(78, 'q') + "\\?", 79},
  };
  for (const Case &c : cases) {
    char field[swaptxt::string_size];
    // With no zero byte in the field beforehand, the string comparison below holds only if
    // copy_limited writes the terminator itself.
    std::memset(field, 'X', sizeof field);
    EXPECT_EQ(swaptxt::copy_limited(c.text.c_str(), field), c.match_length) << c.text;
    EXPECT_EQ(std::string(field), c.stored) << c.text;
  }
}

// Positions count from the beginning of the line, not from start: "OLD OLD" searched from 1 gives
// 4. An asterisk or a lone backslash stands for itself.
TEST(MatchLiteral, WildcardsCaseAndEnds) {
  struct Case {
    const char *search;
    bool case_insensitive;
    std::string line;
    int start, result;
  } cases[] = {
      {"OLD", false, "OLD OLD\n", 0, 0},
      {"OLD", false, "OLD OLD\n", 1, 4},
      {"OLD", false, "OLD OLD\n", 5, -1},
      {"OLD", false, "OL", 0, -1},
      {"x?z", false, "xyz\n", 0, 0},
      {"x?z", false, "x?z\n", 0, 0},
      {"x\\?z", false, "xyz\n", 0, -1},
      {"x\\?z", false, "ax?z\n", 0, 1},
      {"AB?", false, "XAB\n", 0, 1}, // "?" matches the LF
      {"AB?", false, "XAB", 0, -1},  // but never past the end
      {"a*", false, "ab a*\n", 0, 3},
      {"a\\b", false, "a\\b\n", 0, 0},
      {"abc", true, "xABC\n", 0, 1},
      {"abc", true, "aBc\n", 0, 0},
      {"abc", false, "ABC\n", 0, -1},
      {"[", true, "{\n", 0, -1}, // only letters are folded
      {"a?b", false, "a\0b\n"s, 0, 0},
      {"b", false, "a\0b\n"s, 0, 2},
      {"\n", false, "ab\n", 0, 2},
      {"a", false, "a", 1, -1},
      {"a", false, "", 0, -1},
  };
  for (const Case &c : cases) {
    use_strings(c.search, "", c.case_insensitive);
    EXPECT_EQ(match(c.line, c.start), c.result) << c.search << " in " << c.line;
  }
}

// Inserted text is not searched again, so a to aa turns aba into aabaa. Matches do not overlap: aa
// to b turns aaa into ba. A wildcard that matched the LF takes it along, which leaves XCD without
// a line end.
TEST(ChangedLine, EveryOccurrenceReplacedInTheLineAsRead) {
  struct Case {
    const char *search, *replacement;
    bool case_insensitive;
    std::string line, result;
  } cases[] = {
      {"OLD", "NEW", false, "OLD OLD\n", "NEW NEW\n"},
      {"aa", "b", false, "aaaa\n", "bb\n"},
      {"aa", "b", false, "aaa\n", "ba\n"},
      {"a", "aa", false, "aba\n", "aabaa\n"},
      {"AB?", "CD", false, "XAB\n", "XCD"},
      {"x\\?z", "Q", false, "x?z xyz\n", "Q xyz\n"},
      {"x?z", "Q", false, "x?z xyz\n", "Q Q\n"},
      {"b", "\\?", false, "abc\n", "a\\?c\n"},
      {"abc", "xYz", true, "ABC aBc\n", "xYz xYz\n"},
      {"b", "", false, "abcb\n", "ac\n"},
      {"b", "X", false, "a\0b\0\n"s, "a\0X\0\n"s},
      {"end", "END", false, "the end", "the END"},
  };
  for (const Case &c : cases) {
    use_strings(c.search, c.replacement, c.case_insensitive);
    EXPECT_EQ(changed(c.line), c.result) << c.search << " in " << c.line;
  }
}

// Eighty one-character matches replaced by 80 characters each make 6400, which a buffer of
// changed_size must hold. With 79 matches the LF still has to follow the 6320.
TEST(ChangedLine, WorstCaseIsKeptWhole) {
  use_strings("a", std::string(80, 'x').c_str());
  EXPECT_EQ(changed(std::string(80, 'a')), std::string(6400, 'x'));
  use_strings("a", std::string(80, 'x').c_str());
  EXPECT_EQ(changed(std::string(79, 'a') + "\n"), std::string(6320, 'x') + "\n");
}

// Dots in the directory do not count, so ..\A.B gives ..\A.BAK.
TEST(BackupName, NameUpToItsFirstDotPlusBak) {
  struct Case {
    const char *directory, *name, *backup;
  } cases[] = {
      {"C:\\TEXT\\", "LETTER.DOC", "C:\\TEXT\\LETTER.BAK"},
      {"", "README", "README.BAK"},
      {"", "NOTES.BAK", "NOTES.BAK"},
      {"..\\", "A.B", "..\\A.BAK"},
      {"D:", "LETTERS1.TXT", "D:LETTERS1.BAK"},
  };
  for (const Case &c : cases) {
    // make_backup_name is given only the directory's length and takes its text from path_buffer,
    // so that must be filled first.
    std::snprintf(walk::path_buffer, sizeof walk::path_buffer, "%s%s", c.directory, c.name);
    int directory_length = static_cast<int>(std::strlen(c.directory));
    ASSERT_TRUE(swaptxt::make_backup_name(directory_length, c.name));
    EXPECT_STREQ(swaptxt::backup_name, c.backup);
    EXPECT_EQ(std::string(walk::path_buffer), std::string(c.directory) + c.name);
  }
}

TEST(BackupName, TooLongIsRefused) {
  // Leaves seven characters for the name: ABC.BAK fills them exactly, ABCD.BAK needs eight.
  std::string directory(dos::max_path - 7, 'd');
  std::snprintf(walk::path_buffer, sizeof walk::path_buffer, "%sA.TXT", directory.c_str());
  int directory_length = static_cast<int>(directory.size());
  EXPECT_TRUE(swaptxt::make_backup_name(directory_length, "ABC.TXT")); // exactly max_path
  EXPECT_EQ(std::strlen(swaptxt::backup_name), static_cast<std::size_t>(dos::max_path));
  EXPECT_FALSE(swaptxt::make_backup_name(directory_length, "ABCD.TXT"));
}

} // namespace
