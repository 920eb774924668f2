/*
 * Checks how a file spec is split into directory and name, and how specs are handed out one by
 * one. split_file_spec returns 0 or -1 and leaves both parts in buffers of walk that the next call
 * overwrites, so they are compared right after each call. They are filled for a refused spec too.
 */
#include "common/file_walk.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SplitCase {
  const char *spec;
  const char *directory_part;
  const char *name_part;
  int result;
};

// The cut falls after the last backslash, or else after a drive's colon; a slash does not cut, so
// it stays in the name and spoils it. Only the name is checked: A+B passes as a folder.
const SplitCase split_cases[] = {
    {"*.TXT", "", "*.TXT", 0},
    {"C:*.C", "C:", "*.C", 0},
    {"C:\\DOCS\\*.TXT", "C:\\DOCS\\", "*.TXT", 0},
    {"..\\SRC\\*.*", "..\\SRC\\", "*.*", 0},
    {"DOCS\\", "DOCS\\", "", 0},
    {"A+B\\X.TXT", "A+B\\", "X.TXT", 0},
    {"C:/DOCS/A.TXT", "C:", "/DOCS/A.TXT", -1},
    {"LETTERS1.TEXT", "", "LETTERS1.TEXT", -1},
    {"A:B:C", "A:", "B:C", -1},
    {"LETTERS1.TXT", "", "LETTERS1.TXT", 0},
    {"?????????????", "", "?????????????", -1},
    {"docs/a.txt", "", "docs/a.txt", -1},
    {"X\\*\\A.TXT", "X\\*\\", "A.TXT", 0},
    {";", "", ";", -1},
    {"A]", "", "A]", -1},
    {"{", "", "{", -1},
    {"\"", "", "\"", -1},
    {"Q:", "Q:", "", 0},
};

TEST(SplitFileSpec, Table) {
  for (const SplitCase &c : split_cases) {
    SCOPED_TRACE(c.spec);
    EXPECT_EQ(walk::split_file_spec(c.spec), c.result);
    EXPECT_STREQ(walk::path_buffer, c.directory_part);
    EXPECT_STREQ(walk::name_part, c.name_part);
  }
}

TEST(SplitFileSpec, EachForbiddenCharacterInvalidates) {
  for (char c : std::string("\"/[]:|<>+=;,{}")) {
    std::string spec = std::string("AB") + c + "C";
    SCOPED_TRACE(spec);
    EXPECT_EQ(walk::split_file_spec(spec.c_str()), -1);
  }
  // Eight characters plus three, the longest form, with punctuation that is allowed.
  EXPECT_EQ(walk::split_file_spec("A-B_C~1!.$%&"), 0);
}

TEST(SplitFileSpec, LongNamePartIsCutInItsBuffer) {
  std::string spec(200, 'x');
  EXPECT_EQ(walk::split_file_spec(spec.c_str()), -1);
  EXPECT_EQ(std::string(walk::name_part), std::string(walk::name_part_size - 1, 'x'));
}

// Once the arguments are used up, further calls keep returning null.
TEST(NextFileSpec, CommandLineArguments) {
  char a[] = "A.TXT", b[] = "B.TXT";
  char *args[] = {a, b};
  char token[16];
  walk::SpecSource source{args, 2, 0, dos::no_handle, token, sizeof token};
  EXPECT_STREQ(walk::next_file_spec(source), "A.TXT");
  EXPECT_STREQ(walk::next_file_spec(source), "B.TXT");
  EXPECT_EQ(walk::next_file_spec(source), nullptr);
  EXPECT_EQ(walk::next_file_spec(source), nullptr);
}

} // namespace
