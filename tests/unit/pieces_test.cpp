// A large file searched in pieces by several workers: where each piece
// begins, and that every piece comes from the file that was opened, whatever
// becomes of its name while the pieces are searched. Standard output is
// recorded by the fake console.
#include "findtxt/pieces.h"
#include "findtxt/workers.h"
#include "tests/fakes/fake_console.h"
#include "tests/unit/layer_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// Lines of 64 bytes, every 997th a hit that names the file's version.
std::string large_text(const char *version) {
  std::string text;
  char line[65];
  for (int i = 0; text.size() < 2 * findtxt::split_size + (1 << 20); ++i) {
    std::snprintf(line, sizeof line, i % 997 == 0 ? "%08d hit %-50s\n" : "%08d %-54s\n", i,
                  version);
    text += line;
  }
  return text;
}

class Pieces : public layer_test::HostFolder {
protected:
  void SetUp() override {
    HostFolder::SetUp();
    findtxt::parse_pattern_list(search_->pattern_table, "hit");
  }

  // Standard output of the search of BIG.TXT, then of the files named in
  // after, with workers workers; with more than one, change runs once the
  // file is cut into pieces and before any piece is read.
  std::string report(int workers, void (*change)(void *) = nullptr,
                     std::initializer_list<const char *> after = {}) {
    search_->before_pieces = change;
    fake::reset();
    findtxt::Writer writer;
    findtxt::Searchers searchers;
    findtxt::start_searchers(searchers, *search_, writer, workers);
    findtxt::search_file(searchers, "BIG.TXT", 0);
    for (const char *name : after) findtxt::search_file(searchers, name, 0);
    findtxt::finish_files(searchers);
    findtxt::stop_searchers(searchers);
    return fake::console.out;
  }

  std::unique_ptr<findtxt::Search> search_ = std::make_unique<findtxt::Search>();
};

TEST_F(Pieces, APieceBeginsAfterTheFirstLfFromTheByteBeforeItsShare) {
  struct Case {
    const char *text;
    unsigned piece, pieces;
    long long start;
  };
  const Case cases[] = {
      {"aaaa\nbbbbbbbb\ncc", 1, 4, 5},                // from byte 3
      {"aaaa\nbbbbbbbb\ncc", 1, 3, 5},                // byte 4 is the LF itself
      {"aaaa\nbbbbbbbb\ncc", 2, 4, 14},               // the same start as piece 3: empty
      {"aaaa\nbbbbbbbb\ncc", 3, 4, 14},               //
      {"aaaa\nbbbbbbbbbbb", 1, 2, findtxt::no_start}, // no LF after its share
      {"aaaa\x8a\x8a\x8a\x8a"
       "bbbbbbb",
       1, 2, findtxt::no_start}, // LF only without bit 7
  };
  for (const Case &c : cases) {
    make_file("F.TXT", c.text);
    const dos::Handle file = dos::open_read("F.TXT");
    ASSERT_NE(file, dos::no_handle);
    EXPECT_EQ(findtxt::piece_start(file, dos::file_size(file), c.piece, c.pieces), c.start)
        << c.text << " piece " << c.piece << " of " << c.pieces;
    dos::close_file(file);
  }
  // A handle that cannot be read where the piece is to begin (the file
  // closed under it).
  EXPECT_EQ(findtxt::piece_start(dos::no_handle, 1000, 1, 2), findtxt::unreadable);
}

// Another file renamed over the one being searched in pieces, once it is cut
// and before any piece is read: a worker that takes a piece opens the file
// again and finds the other one. The report may stop there with a read
// error, but holds nothing of the other file.
TEST_F(Pieces, AFileRenamedOverOnceCutLendsNoLinesToTheReport) {
  const std::string old_text = large_text("old");
  ASSERT_GT(findtxt::pieces_for(static_cast<long long>(old_text.size()), 4), 2u);
  make_file("BIG.TXT", old_text);
  const std::string whole = report(1);
  const std::string occurrences =
      "number of occurrences: " + std::to_string((old_text.size() / 64 + 996) / 997) + "\n";
  ASSERT_NE(whole.find(occurrences), std::string::npos) << whole.substr(0, 300);
  make_file("new.txt", large_text("new"));
  const std::string split =
      report(4, [](void *) { ASSERT_EQ(std::rename("new.txt", "BIG.TXT"), 0); });
  const std::size_t error = split.find("CAN'T READ FILE\n");
  if (error == std::string::npos) {
    // The worker that opened the file searched every piece itself.
    EXPECT_EQ(split, whole);
    return;
  }
  EXPECT_EQ(split.substr(0, error), whole.substr(0, error));
  // After the message only the summary of the hits before it.
  EXPECT_EQ(split.find('[', error), std::string::npos) << split.substr(error);
}

// The writer numbers a piece's hits from the lines before it, and a whole
// file's from its start: a file after one cut into pieces starts at 1 again.
TEST_F(Pieces, TheFileAfterOneInPiecesIsNumberedFromItsStart) {
  const std::string text = large_text("old");
  ASSERT_GT(findtxt::pieces_for(static_cast<long long>(text.size()), 4), 2u);
  make_file("BIG.TXT", text);
  make_file("AFTER.TXT", "one\nhit two\n");
  const std::string tail = "***** file name = AFTER.TXT\n[2] hit two\nnumber of occurrences: 1\n\n";
  auto tail_of = [&](const std::string &out) {
    return out.substr(out.size() - std::min(out.size(), tail.size()));
  };
  const std::string whole = report(1, nullptr, {"AFTER.TXT"});
  EXPECT_EQ(tail_of(whole), tail);
  bool split = false;
  search_->before_pieces_context = &split;
  const std::string in_pieces =
      report(4, [](void *context) { *static_cast<bool *>(context) = true; }, {"AFTER.TXT"});
  EXPECT_TRUE(split);
  EXPECT_EQ(tail_of(in_pieces), tail);
  EXPECT_TRUE(in_pieces == whole) << "the report in pieces differs from the whole one";
}

} // namespace
