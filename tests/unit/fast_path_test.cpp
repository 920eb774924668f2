// findtxt's fast paths against the byte-by-byte path: scan_file with
// byte_by_byte_only set and without it must write the same standard output
// and call pause_check as often, for the same file, patterns and settings.
// The files are random (text with long lines, TABs, form feeds, CR, zero
// bytes, bytes with bit 7 set, across the 512-byte and the large blocks) and
// hand-made at the edges of a display line.
#include "search_fixture.h"
#include "tests/fakes/fake_console.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using findtxt::MatchMode;

// Pattern arguments that take every element of the matcher: literals of
// several lengths, "?", "*" with targets, escapes, an empty pattern, line-end
// characters, a byte no cleaned line holds, ten patterns, no pattern at all.
const char *const pattern_arguments[] = {
    "error",       "error,warning",       "err*or",       "e?r", ",x",  "*",
    "?",           "x\\?z,a*\\*",         "rr,ERROR,w?r", "\t",  "r\r", "r\n,?\n",
    "terr*r?r,*w", "a,b,c,d,e,f,g,h,i,j", "\xe5",         "",
};

const MatchMode modes[] = {MatchMode::Any, MatchMode::All, MatchMode::NoneOf,
                           MatchMode::SomeNotAll};

struct Window {
  unsigned before, after, ring;
};
const Window windows[] = {{0, 0, 0},   {0, 0, 21}, {2, 1, 21}, {0, 20, 21},
                          {20, 0, 21}, {5, 5, 21}, {1, 0, 21}};

struct Combination {
  const char *patterns;
  MatchMode mode;
  bool case_insensitive;
  Window window;
};

std::string describe(const Combination &c) {
  std::ostringstream text;
  text << "patterns \"";
  for (const char *p = c.patterns; *p != '\0'; ++p) {
    if (static_cast<unsigned char>(*p) < ' ' || static_cast<unsigned char>(*p) >= 0x7f)
      text << "\\x" << std::hex << (static_cast<unsigned>(*p) & 0xff) << std::dec;
    else
      text << *p;
  }
  text << "\" mode " << static_cast<int>(c.mode) << (c.case_insensitive ? "" : " /C") << " /W"
       << c.window.before << "," << c.window.after << " ring " << c.window.ring;
  return text.str();
}

// Where two outputs part, with a little of each around it; empty when equal.
std::string first_difference(const std::string &expected, const std::string &actual) {
  if (expected == actual) return "";
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  const std::size_t from = at < 80 ? 0 : at - 80;
  return "outputs part at byte " + std::to_string(at) + " of " + std::to_string(expected.size()) +
         " / " + std::to_string(actual.size()) + "\nbyte by byte: ..." +
         expected.substr(from, 160) + "\nfast: ..." + actual.substr(from, 160);
}

// ---- Random files ---------------------------------------------------------

// Bytes that send the reader and clean_line down their other paths.
const char odd_bytes[] = {'\0',   '\x80', '\x8a', '\x8c', '\xa0', '\x89', '\xe5',
                          '\x1b', '\x1a', '\f',   '\v',   '\x7f', '\r'};
const char *const words[] = {"error", "ERROR", "Warning", "warn",   "err",    "or", "rr",
                             "x?z",   "a*b",   "\\",      "terror", "mirror", "e",  "r",
                             "w",     "the",   "of",      "errno",  "wr",     "d"};

class RandomText {
public:
  explicit RandomText(unsigned seed) : rng_(seed) {}

  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  // Lines of words of every width, mostly below the screen's width, some far
  // beyond it; blanks are spaces or TABs; line ends LF, CR LF, FF or none;
  // about odd_per_mille odd bytes in every thousand.
  std::string text(std::size_t size, int odd_per_mille) {
    std::string out;
    while (out.size() < size) {
      const int roll = below(100);
      const int width = roll < 60   ? below(60)
                        : roll < 85 ? 60 + below(25)
                        : roll < 95 ? 85 + below(120)
                                    : 200 + below(800);
      std::string line;
      while (static_cast<int>(line.size()) < width) {
        if (!line.empty()) line += below(10) == 0 ? '\t' : ' ';
        if (below(30) == 0) {
          line += std::string(50 + below(100), 'q'); // no blank to wrap at
        } else if (below(3) == 0) {
          line += words[below(sizeof words / sizeof *words)];
        } else {
          for (int n = 1 + below(8); n > 0; --n) line += static_cast<char>('a' + below(26));
        }
      }
      for (char &c : line) {
        if (below(1000) < odd_per_mille) c = odd_bytes[below(sizeof odd_bytes)];
      }
      const int end = below(100);
      line += end < 85 ? "\n" : end < 95 ? "\r\n" : end < 98 ? "\f" : "";
      out += line;
    }
    return out;
  }

  // Bytes of every value, weighted towards the ones that matter.
  std::string bytes(std::size_t size) {
    static const char common[] = "erowangi \t\n\r\f";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
      const int roll = below(100);
      if (roll < 70) {
        out += common[below(sizeof common - 1)];
      } else if (roll < 85) {
        out += odd_bytes[below(sizeof odd_bytes)];
      } else {
        out += static_cast<char>(below(256));
      }
    }
    return out;
  }

  Combination combination() {
    return Combination{pattern_arguments[below(sizeof pattern_arguments / sizeof(char *))],
                       modes[below(4)], below(2) == 0,
                       windows[below(sizeof windows / sizeof *windows)]};
  }

private:
  std::mt19937 rng_;
};

// ---- The scans ------------------------------------------------------------

class BothPaths : public search_test::FileFolder {
protected:
  struct Scanned {
    std::string out;
    int counted; // calls of pause_check
  };

  Scanned scan(bool byte_by_byte, const char *name = "F.TXT") {
    file_ = dos::open_read(name);
    EXPECT_NE(file_, dos::no_handle);
    fake::reset();
    writer_.paging.line_counter = 0;
    search_->byte_by_byte_only = byte_by_byte;
    scan_open_fixture(name);
    // The switch must really choose the path.
    EXPECT_EQ(search_->reader.capacity,
              byte_by_byte ? search_->block_bytes : search_->large_block_bytes);
    search_->byte_by_byte_only = false;
    close_fixture();
    return Scanned{fake::console.out, writer_.paging.line_counter};
  }

  void apply(const Combination &c) {
    findtxt::Settings &s = settings();
    s = findtxt::Settings{};
    s.match_mode = c.mode;
    s.case_insensitive = c.case_insensitive;
    s.before_count = c.window.before;
    s.after_count = c.window.after;
    s.ring_size = c.window.ring;
    findtxt::parse_pattern_list(search_->pattern_table, c.patterns);
  }

  // Scans the file written last both ways under c; false when they differ.
  bool same_both_ways(const Combination &c, const std::string &label) {
    apply(c);
    const Scanned reference = scan(true);
    const Scanned fast = scan(false);
    const std::string difference = first_difference(reference.out, fast.out);
    EXPECT_EQ(difference, "") << label << ", " << describe(c);
    EXPECT_EQ(reference.counted, fast.counted) << label << ", " << describe(c);
    return difference.empty() && reference.counted == fast.counted;
  }

  // Every combination of patterns, mode and case, each without a window and
  // with one of the others in turn.
  void every_combination(const std::string &content, const std::string &label) {
    make_file("F.TXT", content);
    const int others = sizeof windows / sizeof *windows - 1;
    int turn = 0;
    for (const char *patterns : pattern_arguments) {
      for (MatchMode mode : modes) {
        for (bool fold : {true, false}) {
          const Window &w = windows[1 + turn++ % others];
          if (!same_both_ways(Combination{patterns, mode, fold, windows[0]}, label) ||
              !same_both_ways(Combination{patterns, mode, fold, w}, label))
            return;
        }
      }
    }
  }

  void random_combinations(RandomText &random, const std::string &content, int count,
                           const std::string &label) {
    make_file("F.TXT", content);
    for (int i = 0; i < count; ++i) {
      if (!same_both_ways(random.combination(), label)) return;
    }
  }
};

TEST_F(BothPaths, RandomText) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    RandomText random(seed);
    const int odd = seed % 3 == 0 ? 0 : static_cast<int>(seed) * 3;
    every_combination(random.text(6000 + 1500 * seed, odd), "text, seed " + std::to_string(seed));
  }
}

TEST_F(BothPaths, BaselineInstructions) {
  // As on a processor without AVX2 and bit-count instructions.
  search_->baseline_instructions_only = true;
  RandomText random(41);
  every_combination(random.text(9000, 4), "baseline text");
  random_combinations(random, random.text(findtxt::large_block_size + 3000, 1), 12,
                      "baseline large file");
}

TEST_F(BothPaths, RandomBytes) {
  for (unsigned seed = 11; seed <= 14; ++seed) {
    RandomText random(seed);
    every_combination(random.bytes(2000 + 1000 * seed), "bytes, seed " + std::to_string(seed));
  }
}

TEST_F(BothPaths, FilesAcrossLargeBlocks) {
  // Lines and display lines that straddle the large blocks, the 512-byte
  // blocks inside them, and the end of the file.
  RandomText random(21);
  const std::size_t sizes[] = {findtxt::large_block_size - 40, findtxt::large_block_size + 1,
                               2 * findtxt::large_block_size + 300};
  int i = 0;
  for (std::size_t size : sizes) {
    std::string content = random.text(size, i == 1 ? 2 : 0);
    content.resize(size);
    random_combinations(random, content, 24, "large file " + std::to_string(i++));
  }
}

TEST_F(BothPaths, EdgesOfADisplayLine) {
  // Widths around 79 columns, TABs that reach the limit, blanks at the first
  // position and at the limit, a line end right at the end of the file.
  auto x = [](int n, char c = 'x') { return std::string(n, c); };
  const std::string cases[] = {
      x(79) + "\n",
      x(80) + "\n",
      x(78) + "\r\n",
      x(79) + "\r\n",
      x(70, 'a') + " " + x(12, 'b') + "\n",
      x(71) + "\t" + x(2, 'y') + "\n",
      x(72) + "\t" + x(2, 'y') + "\n",
      x(73) + "\t" + x(2, 'y') + "\n",
      x(79) + " " + x(2, 'y') + "\n",
      " " + x(79) + "y\n",
      "\t\t\t\t\t\t\t\t\t\t\t" + x(5) + "\n",
      "\t" + x(71) + "\n" + "\t" + x(72) + "\n",
      x(78) + " " + x(300, 'e') + "\n",
      "a" + x(20) + " " + x(58) + " b\n" + "error " + x(74) + " error\n",
      x(200, ' ') + "\n",
      "err" + x(76, ' ') + "or\n",
      x(75) + "err" + "or\n",
      x(63) + "\n" + x(64) + "\n" + x(65) + "\n" + x(127) + "\n",
      "no line end",
      "error",
      x(79) + "\x8a" + "error\n",
      x(40) + "\x80" + x(40) + " error\n",
      "\n\n\n" + x(79),
  };
  int i = 0;
  for (const std::string &content : cases)
    every_combination(content, "case " + std::to_string(i++));
  // Hit lines around the long-line cut: 70 to 79 characters on line numbers
  // of one to three digits.
  std::string cut;
  for (int line = 1; line <= 120; ++line)
    cut += x(70 + line % 10, line % 3 == 0 ? 'e' : 'r') + "\n";
  every_combination(cut, "cut");
}

TEST_F(BothPaths, FilesWithoutCandidates) {
  // Files that hold no candidate of "error": the fast path may pass such a
  // file whole once it has read it, but not where an odd byte stands, since
  // the reader drops or cuts it, and a line it makes may hold a hit.
  const std::string cases[] = {
      "plain text\nerr\x01or\n", // cleaning joins the literal
      "plain\nerr\x80or\n",      // a byte that the reader drops
      "\xe5rror and more\n",     // bit 7, which the reader clears
      "err\for\n",
      "nothing\n" + std::string(200, 'x') + "\n",
      "no line end",
  };
  int i = 0;
  for (const std::string &content : cases)
    every_combination(content, "without candidates " + std::to_string(i++));
  // Nothing to find in the first large block, a hit after it.
  std::string longer;
  while (longer.size() < findtxt::large_block_size) longer += std::string(60, 'x') + "\n";
  make_file("F.TXT", longer + "error\n");
  same_both_ways(Combination{"error", MatchMode::Any, true, windows[0]}, "hit after a block");
  // The file read next with the same context starts afresh.
  make_file("A.TXT", "nothing to find\n" + std::string(300, 'x') + "\n");
  make_file("F.TXT", "error\nanother error\n");
  apply(Combination{"error", MatchMode::Any, true, windows[0]});
  const Scanned reference = scan(true);
  EXPECT_EQ(scan(false, "A.TXT").out, "");
  EXPECT_EQ(scan(false).out, reference.out);
}

TEST_F(BothPaths, ProseOfTheManualPages) {
  // Real text: the project's own README and manual pages.
  int i = 0;
  for (const char *name : {"README.md", "man/findtxt.1", "man/swaptxt.1"}) {
    std::ifstream in(std::string(TXT_SOURCE_DIR) + "/" + name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    std::ostringstream text;
    text << in.rdbuf();
    RandomText random(31 + i++);
    random_combinations(random, text.str(), 40, name);
  }
}

} // namespace
