// Files of the services layer over real folders: raw reads with read-ahead,
// text streams, appending, exclusive creation with commit and abandon, host
// spellings and permissions, rename, delete and restore.
#include "common/text_ring.h"
#include "tests/unit/layer_fixture.h"

#include <csignal>
#include <random>
#include <sys/file.h>
#include <sys/resource.h>

namespace {

using layer_test::HostFolder;
using Names = std::vector<std::string>;
using namespace std::string_literals;

// Paths given to the dos functions go through the layer, while host_names, host_content and
// host_mode look at the real folder. The tests check one view against the other.
class DosFiles : public HostFolder {
protected:
  // Reads a text stream to its end: each character, then "<end>" or "<error>".
  static std::string read_text(const std::string &path) {
    dos::Handle stream = dos::open_text_read(path.c_str());
    if (stream == dos::no_handle) return "<no file>";
    std::string text;
    for (;;) {
      int c = dos::read_char(stream);
      if (c == dos::text_end) break;
      if (c == dos::text_error) {
        text += "<error>";
        break;
      }
      text += static_cast<char>(c);
    }
    // The outcome must last: reading on after the end gives the end again, and after an error the
    // error again.
    EXPECT_EQ(dos::read_char(stream), c_after_end(text));
    dos::close_file(stream);
    return text;
  }

  static int c_after_end(const std::string &text) {
    // Tells how reading ended from the last seven characters, so a test file must not itself end
    // in "<error>".
    return text.size() >= 7 && text.compare(text.size() - 7, 7, "<error>") == 0 ? dos::text_error
                                                                                : dos::text_end;
  }

  // Creates path through the layer, writes text and closes it.
  static bool create_with(const std::string &path, const std::string &text) {
    dos::Handle file = dos::create_file(path.c_str());
    if (file == dos::no_handle) return false;
    bool written = dos::write_text(file, text.data(), text.size());
    // The close stands first so that the handle is given back even when the write failed.
    return dos::close_file(file) && written;
  }

  // What the layer's rewriting of a file does: rename it to its backup and
  // write it anew under its own name.
  static void rewrite(const std::string &name, const std::string &backup, const std::string &text) {
    // A failed ASSERT leaves only this helper, not the calling test, which then goes on to its own
    // checks.
    ASSERT_TRUE(dos::rename_file(name.c_str(), backup.c_str())) << name;
    ASSERT_TRUE(create_with(name, text)) << name;
  }
};

TEST_F(DosFiles, RawBlocksGiveTheExactBytesAcrossChunks) {
  // 307277 bytes are no multiple of the larger block sizes: blocks of 512 give 600 full ones and a
  // last one of 77. With blocks of 1 none is short.
  std::string bytes(300 * 1024 + 77, '\0');
  // The fixed seed gives the same bytes in every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (char &c : bytes) c = static_cast<char>(random());
  make_file("big.bin", bytes);
  for (int size : {512, 511, 1, 4096}) {
    dos::Handle file = dos::open_read("BIG.BIN");
    ASSERT_NE(file, dos::no_handle);
    std::string back;
    std::vector<char> block(static_cast<std::size_t>(size));
    int n;
    while ((n = dos::read_block(file, block.data(), size)) > 0) {
      // Only the last block of the file is short.
      if (n < size) {
        // This block is not yet in back, so the sum must already be the size of the whole file.
        EXPECT_EQ(back.size() + n, bytes.size());
      }
      back.append(block.data(), n);
    }
    EXPECT_EQ(n, 0);
    EXPECT_EQ(dos::read_block(file, block.data(), size), 0);
    // Compared inside EXPECT_TRUE so that a failure does not print 300 KB of random bytes.
    EXPECT_TRUE(back == bytes) << "block size " << size;
    EXPECT_TRUE(dos::close_file(file));
  }
  // A missing file and an empty one must be told apart.
  EXPECT_EQ(read_through("EMPTY.BIN"), "<no file>");
  make_file("empty.bin", "");
  EXPECT_EQ(read_through("EMPTY.BIN"), "");
}

TEST_F(DosFiles, AFileKeepsItsIdUnderAnyNameAndAnotherPutUnderItsNameHasAnother) {
  make_file("a long name.txt", "first");
  dos::Handle file = dos::open_read("ALONGN~1.TXT");
  dos::FileId id;
  ASSERT_TRUE(dos::file_identity(file, id));
  EXPECT_TRUE(layer_test::is_file(dos_folder() + "ALONGN~1.TXT", id));
  // Renamed on the host, behind the layer's back. The identity comes from the open handle and must
  // still match under the new name.
  ASSERT_EQ(::rename("a long name.txt", "moved.txt"), 0);
  EXPECT_TRUE(layer_test::is_file("MOVED.TXT", id));
  // Another file under the name, even of the same size and bytes.
  make_file("a long name.txt", "first");
  // The first file lives on as moved.txt, so the host cannot have given its inode number to the
  // new one.
  EXPECT_FALSE(layer_test::is_file("ALONGN~1.TXT", id));
  dos::close_file(file);
  EXPECT_FALSE(dos::file_identity(dos::no_handle, id));
}

TEST_F(DosFiles, AHostReadErrorGivesANegativeResult) {
  // Reading a process's memory at address 0 fails on the host.
  dos::Handle file = dos::open_read("\\proc\\self\\mem");
  ASSERT_NE(file, dos::no_handle);
  char block[512];
  EXPECT_LT(dos::read_block(file, block, sizeof block), 0);
  // The second read must fail as well, and not pass for the end of the file.
  EXPECT_LT(dos::read_block(file, block, sizeof block), 0);
  dos::close_file(file);
  EXPECT_EQ(read_text("\\proc\\self\\mem"), "<error>");
  file = dos::open_text_read("\\proc\\self\\mem");
  EXPECT_EQ(dos::read_text(file, block, sizeof block), dos::text_error);
  dos::close_file(file);
  // Reads without a handle count as errors too, in both the raw and the text form.
  EXPECT_LT(dos::read_block(dos::no_handle, block, sizeof block), 0);
  EXPECT_EQ(dos::read_char(dos::no_handle), dos::text_error);
}

TEST_F(DosFiles, TextStreamsTranslateLineEndsAndStopAtCtrlZ) {
  struct Case {
    std::string stored;
    std::string read;
  };
  // Only a CR directly before an LF is dropped: in the first case "\r\r\n" reads as "\r\n", while
  // a lone CR or LF stays. Ctrl-Z ends the text and hides what follows. In the two long cases the
  // CR is byte 65536 and the next character lies beyond it, so a pair split at a 64 KB boundary
  // must still be joined, and a lone CR there must survive. The s suffix keeps the NUL and what
  // follows it in the string.
  const Case cases[] = {
      {"a\r\nb\rc\n\r\r\nd", "a\nb\rc\n\r\nd"},
      {"one\r\ntwo\x1a\r\nafter", "one\ntwo"},
      {"\x1a", ""},
      {"ends in CR\r", "ends in CR\r"},
      {"nul\0byte\r\n"s, "nul\0byte\n"s},
      {std::string(65535, 'x') + "\r\n" + "y", std::string(65535, 'x') + "\n" + "y"},
      {std::string(65535, 'x') + "\r" + "y", std::string(65535, 'x') + "\r" + "y"},
  };
  for (const Case &c : cases) {
    make_file("text.txt", c.stored);
    EXPECT_TRUE(read_text("TEXT.TXT") == c.read) << c.stored.substr(0, 20);
    // In blocks of any size: the same characters, lines and all.
    for (int size : {1, 7, 70000}) {
      // A size of 1 makes the stream translate a CR LF pair with room for one character only, and
      // 70000 is more than the longest case holds.
      dos::Handle stream = dos::open_text_read("TEXT.TXT");
      ASSERT_NE(stream, dos::no_handle);
      std::string text, block(static_cast<std::size_t>(size), '\0');
      int n;
      while ((n = dos::read_text(stream, block.data(), size)) > 0)
        text.append(block.data(), static_cast<std::size_t>(n));
      EXPECT_EQ(n, 0);
      EXPECT_TRUE(text == c.read) << "block " << size << ": " << c.stored.substr(0, 20);
      dos::close_file(stream);
    }
  }
}

TEST_F(DosFiles, AppendCreatesOrExtendsAndWritesCrLf) {
  dos::Handle list = dos::open_append("Out.Lst");
  ASSERT_NE(list, dos::no_handle);
  EXPECT_TRUE(dos::write_text(list, "A.TXT\nB", 7));
  // Read back before the list is closed: appended text must be on the host once write_text has
  // returned.
  EXPECT_EQ(host_content("Out.Lst"), "A.TXT\r\nB");
  EXPECT_TRUE(dos::write_text(list, ".TXT\n", 5));
  EXPECT_TRUE(dos::close_file(list));
  EXPECT_EQ(host_names(), Names{"Out.Lst"});
  // The mask can only be read by setting it, so it is put back at once.
  mode_t mask = ::umask(022);
  ::umask(mask);
  // A mask of 022, for example, gives 0644.
  EXPECT_EQ(host_mode("Out.Lst"), 0666 & ~static_cast<int>(mask));

  list = dos::open_append("OUT.LST");
  ASSERT_NE(list, dos::no_handle);
  // Each LF gets a CR of its own, whatever stands before it, so "C\r\n" is stored as C, CR, CR,
  // LF.
  EXPECT_TRUE(dos::write_text(list, "C\r\n", 3));
  EXPECT_TRUE(dos::close_file(list));
  EXPECT_EQ(host_content("Out.Lst"), "A.TXT\r\nB.TXT\r\nC\r\r\n");

  make_file("locked.lst", "keep", 0444);
  EXPECT_EQ(dos::open_append("LOCKED.LST"), dos::no_handle);
  EXPECT_EQ(host_content("locked.lst"), "keep");
  make_dir("dir.lst");
  EXPECT_EQ(dos::open_append("DIR.LST"), dos::no_handle);
  EXPECT_EQ(dos::open_append("NODIR\\OUT.LST"), dos::no_handle);
}

TEST_F(DosFiles, WriteFailuresAreReported) {
  // A list is a regular file only: the device of a full disk is refused.
  EXPECT_EQ(dos::open_append("\\dev\\full"), dos::no_handle);

  // A file-size limit, reached part-way through an appended list and a
  // created file.
  std::signal(SIGXFSZ, SIG_IGN);
  // With SIGXFSZ ignored, a write beyond the limit fails with an error instead of ending the
  // process.
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit limit = saved;
  // Only the soft limit is lowered; the hard one stays, so the saved limit can be set again
  // afterwards.
  limit.rlim_cur = 100000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  dos::Handle list = dos::open_append("OUT.LST");
  ASSERT_NE(list, dos::no_handle);
  // One byte more than the limit allows.
  std::string records(100001, 'r');
  EXPECT_FALSE(dos::write_text(list, records.data(), records.size()));
  dos::close_file(list);
  ::unlink("OUT.LST");
  dos::Handle file = dos::create_file("BIG.TXT");
  ASSERT_NE(file, dos::no_handle);
  // Each line is stored as 101 bytes because its LF becomes CR LF, so the 991st line crosses the
  // limit. The loop allows 2000 lines, about 202000 bytes, and stops at the first reported
  // failure.
  std::string line(99, 'x');
  line += '\n';
  bool written = true;
  for (int i = 0; i < 2000 && written; ++i)
    written = dos::write_text(file, line.data(), line.size());
  bool closed = dos::close_file(file);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(written && closed);
  // The close must fail even when a write has already reported the error, and it must leave no
  // file behind.
  EXPECT_FALSE(closed);
  EXPECT_TRUE(host_names().empty());

  // Under the limit, flush_file reports the same way.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  std::signal(SIGXFSZ, SIG_IGN);
  file = dos::create_file("BIG.TXT");
  ASSERT_NE(file, dos::no_handle);
  std::string chunk(150000, 'y');
  // These 50000 bytes fit under the limit, so the flush succeeds. The next 150000 do not.
  EXPECT_TRUE(dos::write_text(file, chunk.data(), 50000));
  EXPECT_TRUE(dos::flush_file(file));
  // The result is left unchecked, since the failure may show here or only at the flush. The flush
  // must report it in either case.
  dos::write_text(file, chunk.data(), chunk.size());
  EXPECT_FALSE(dos::flush_file(file));
  dos::abandon_file(file);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_TRUE(host_names().empty());
}

TEST_F(DosFiles, CreatedFilesAppearOnlyWhenClosed) {
  dos::Handle file = dos::create_file("New.Txt");
  ASSERT_NE(file, dos::no_handle);
  // The Ctrl-Z is stored as it is: writing translates line ends only.
  EXPECT_TRUE(dos::write_text(file, "line\nnext\n\x1a", 11));
  EXPECT_TRUE(dos::flush_file(file));
  // Its text is written beside it, out of sight of a search.
  EXPECT_TRUE(found("*.*").empty());
  EXPECT_EQ(read_through("NEW.TXT"), "<no file>");
  // The name appears on the host only now, spelled as it was given to create_file.
  EXPECT_TRUE(dos::close_file(file));
  EXPECT_EQ(host_names(), Names{"New.Txt"});
  EXPECT_EQ(host_content("New.Txt"), "line\r\nnext\r\n\x1a");

  file = dos::create_file("GONE.TXT");
  ASSERT_NE(file, dos::no_handle);
  EXPECT_TRUE(dos::write_text(file, "text", 4));
  dos::abandon_file(file);
  EXPECT_EQ(host_names(), Names{"New.Txt"});
}

// Creates name with text and begins its commit.
bool begin_new_file(const char *name, const std::string &text) {
  // On success the commit is left under way, and the caller must collect it with end_commit.
  dos::Handle file = dos::create_file(name);
  return file != dos::no_handle && dos::write_text(file, text.data(), text.size()) &&
         dos::begin_commit(file);
}

// The commits synced together are named together, before the first of them
// ends: their folder is synced once for all of them.
TEST_F(DosFiles, CommitsNameTheirFilesWhenTheyEndInOrder) {
  ASSERT_TRUE(begin_new_file("A.TXT", "a\n"));
  ASSERT_TRUE(begin_new_file("B.TXT", "b\n"));
  ASSERT_TRUE(begin_new_file("C.TXT", "c\n"));
  // Beginning a commit gives the file no name yet.
  EXPECT_EQ(host_names(), Names{});
  // Takes the name of the second file between the beginning and the end of its commit.
  make_file("B.TXT", "taken meanwhile");
  EXPECT_EQ(dos::end_commit(true), dos::Commit::done);
  // Ending the first commit has named C.TXT as well. B.TXT in this list is the file put there
  // meanwhile.
  EXPECT_EQ(host_names(), (Names{"A.TXT", "B.TXT", "C.TXT"}));
  EXPECT_EQ(host_content("A.TXT"), "a\r\n");
  // Results come in the order the commits began. The failure of the second stays its own: the
  // third still succeeds.
  EXPECT_EQ(dos::end_commit(true), dos::Commit::failed);
  EXPECT_EQ(host_content("B.TXT"), "taken meanwhile");
  EXPECT_EQ(dos::end_commit(true), dos::Commit::done);
  EXPECT_EQ(host_content("C.TXT"), "c\r\n");
  EXPECT_EQ(dos::end_commit(true), dos::Commit::none);
  EXPECT_EQ(found("*.TXT"), (Names{"A.TXT", "B.TXT", "C.TXT"}));
}

// Strings queued in a ring of 16 bytes: each kept whole, none wrapping, and
// room only once the oldest are given up.
TEST(TextRing, KeepsEachStringWholeAndFreesInOrder) {
  dos::TextRing<16> ring;
  // These are lengths without the terminator: 15 fills the ring exactly, while 16 would need 17
  // bytes.
  std::size_t six[] = {5}, two_sixes[] = {5, 5}, sixteen[] = {15}, seventeen[] = {16};
  EXPECT_TRUE(dos::text_room(ring, sixteen, 1));
  EXPECT_FALSE(dos::text_room(ring, seventeen, 1));
  // The first string takes bytes 0 to 5 and the second 6 to 11, which leaves the head at 12.
  std::size_t a = dos::keep_text(ring, "aaaaa");
  std::size_t b = dos::keep_text(ring, "bbbbb");
  std::size_t after_b = ring.head;
  // Four bytes are left at the end: a string of six goes to the start, where
  // a is still kept.
  EXPECT_FALSE(dos::text_room(ring, six, 1));
  // Five characters and a terminator: everything before the second string is given up.
  dos::drop_text(ring, a + 6);
  EXPECT_TRUE(dos::text_room(ring, six, 1));
  // One string fits into bytes 0 to 5, but a second would run into the one still kept from byte 6.
  EXPECT_FALSE(dos::text_room(ring, two_sixes, 2));
  std::size_t c = dos::keep_text(ring, "ccccc");
  EXPECT_EQ(std::string(dos::text_at(ring, b)), "bbbbb");
  EXPECT_EQ(std::string(dos::text_at(ring, c)), "ccccc");
  // The string was put at the very start and not split over the end.
  EXPECT_EQ(dos::text_at(ring, c), ring.text);
  // Gives up everything up to where the head stood after the second string, which leaves only the
  // third.
  dos::drop_text(ring, after_b);
  EXPECT_TRUE(dos::text_room(ring, six, 1));
  std::size_t d = dos::keep_text(ring, "ddddd");
  EXPECT_EQ(std::string(dos::text_at(ring, c)), "ccccc");
  EXPECT_EQ(std::string(dos::text_at(ring, d)), "ddddd");
}

TEST_F(DosFiles, CommitsUnderWayAreBounded) {
  int begun = 0;
  dos::Handle file = dos::no_handle;
  // Runs one step past max_commits on purpose: if commit_room never refused, begun would end above
  // the limit and the upper check below would fail.
  for (; begun <= dos::max_commits; ++begun) {
    char name[16];
    std::snprintf(name, sizeof name, "F%d.TXT", begun);
    file = dos::create_file(name);
    ASSERT_NE(file, dos::no_handle) << name;
    ASSERT_TRUE(dos::write_text(file, "x", 1));
    if (!dos::commit_room(file)) break;
    ASSERT_TRUE(dos::begin_commit(file)) << name;
  }
  EXPECT_GE(begun, 128);
  EXPECT_LE(begun, dos::max_commits);
  // The file that found no room is still open, and beginning its commit anyway must be refused.
  EXPECT_FALSE(dos::begin_commit(file));
  // So many commits are synced without anyone waiting for them.
  dos::Commit first = dos::Commit::pending;
  // Polls without blocking for up to 10000 tries a millisecond apart, about ten seconds.
  for (int tries = 0; first == dos::Commit::pending && tries < 10000; ++tries) {
    first = dos::end_commit(false);
    if (first == dos::Commit::pending) ::usleep(1000);
  }
  EXPECT_EQ(first, dos::Commit::done);
  // Starts at 1 because the first commit was collected by the polling.
  for (int i = 1; i < begun; ++i) EXPECT_EQ(dos::end_commit(true), dos::Commit::done);
  EXPECT_EQ(dos::end_commit(true), dos::Commit::none);
  EXPECT_EQ(host_names().size(), static_cast<std::size_t>(begun));
  // The refused file was never committed, so its name must not exist.
  EXPECT_EQ(host_content("F" + std::to_string(begun) + ".TXT"), "<missing>");
}

TEST_F(DosFiles, CreationIsExclusive) {
  make_file("notes.txt", "keep");
  make_file("long name.txt", "keep too");
  // A link to nothing still occupies its name, although opening it would find no file.
  ASSERT_EQ(::symlink("nowhere", "dead.txt"), 0);
  // A name counts as taken by its exact spelling, in another case, by its short alias and by its
  // long name.
  for (const char *taken : {"notes.txt", "NOTES.TXT", "LONGNA~1.TXT", "long name.txt", "DEAD.TXT"})
    EXPECT_EQ(dos::create_file(taken), dos::no_handle) << taken;
  EXPECT_EQ(dos::create_file("NODIR\\A.TXT"), dos::no_handle);
  EXPECT_EQ(dos::create_file("A/B.TXT"), dos::no_handle);
  EXPECT_EQ(dos::create_file(".."), dos::no_handle);
  EXPECT_EQ(host_content("notes.txt"), "keep");
  EXPECT_EQ(host_names(), (Names{"dead.txt", "long name.txt", "notes.txt"}));
}

TEST_F(DosFiles, ANameTakenMeanwhileIsNeverReplaced) {
  make_file("target", "not to be touched");
  dos::Handle file = dos::create_file("A.TXT");
  ASSERT_NE(file, dos::no_handle);
  EXPECT_TRUE(dos::write_text(file, "new", 3));
  // The name was free when create_file looked, so the clash can only be noticed at the close.
  make_file("A.TXT", "appeared");
  EXPECT_FALSE(dos::close_file(file));
  EXPECT_EQ(host_content("A.TXT"), "appeared");

  file = dos::create_file("B.TXT");
  ASSERT_NE(file, dos::no_handle);
  EXPECT_TRUE(dos::write_text(file, "new", 3));
  // The close must not follow the link, or the new text would end up in its target.
  ASSERT_EQ(::symlink("target", "B.TXT"), 0);
  EXPECT_FALSE(dos::close_file(file));
  EXPECT_EQ(host_content("target"), "not to be touched");
  EXPECT_EQ(host_names(), (Names{"A.TXT", "B.TXT", "target"}));
}

TEST_F(DosFiles, RewrittenFilesKeepTheirHostSpellings) {
  make_file("notes.txt", "1");
  make_file("Notes2.Txt", "2");
  make_file("my.notes.txt", "3");
  make_file("report.txt", "4");
  make_file("Report.Bak", "old backup");
  rewrite("NOTES.TXT", "NOTES.BAK", "new 1");
  rewrite("NOTES2.TXT", "NOTES2.BAK", "new 2");
  // The name has two dots, so the search shows it under a short alias, and the rewrite uses that
  // alias.
  EXPECT_EQ(found("MY*.*"), Names{"MYNOTE~1.TXT"});
  rewrite("MYNOTE~1.TXT", "MYNOTE~1.BAK", "new 3");
  // A deleted name comes back as it was spelled.
  ASSERT_TRUE(dos::delete_file("REPORT.BAK"));
  rewrite("REPORT.TXT", "REPORT.BAK", "new 4");
  ASSERT_TRUE(create_with("Fresh.Txt", "5"));
  // The backup of a lower-case name is lower case too. Notes2.Txt keeps the spelling of its stem
  // and takes BAK as asked, and my.notes.txt has its backup spelled as the alias. The files
  // written anew get back the spellings of the originals.
  EXPECT_EQ(host_names(),
            (Names{"Fresh.Txt", "MYNOTE~1.BAK", "Notes2.BAK", "Notes2.Txt", "Report.Bak",
                   "my.notes.txt", "notes.bak", "notes.txt", "report.txt"}));
  EXPECT_EQ(host_content("notes.bak"), "1");
  EXPECT_EQ(host_content("notes.txt"), "new 1");
  EXPECT_EQ(host_content("MYNOTE~1.BAK"), "3");
  EXPECT_EQ(host_content("my.notes.txt"), "new 3");
  EXPECT_EQ(host_content("Report.Bak"), "4");
}

TEST_F(DosFiles, ACaseTwinIsNeverTakenForTheFile) {
  make_file("NOTES.TXT", "upper");
  make_file("notes.txt", "lower");
  // The names differ only in case, so the second file is reachable only through an alias.
  EXPECT_EQ(found("*.TXT"), (Names{"NOTES.TXT", "NOTES~1.TXT"}));
  rewrite("NOTES.TXT", "NOTES.BAK", "new upper");
  rewrite("NOTES~1.TXT", "NOTES~1.BAK", "new lower");
  // The backup of the lower-case file becomes notes.bak beside NOTES.BAK, although it was asked
  // for as NOTES~1.BAK. Neither twin touches the other's files.
  EXPECT_EQ(host_names(), (Names{"NOTES.BAK", "NOTES.TXT", "notes.bak", "notes.txt"}));
  EXPECT_EQ(host_content("NOTES.TXT"), "new upper");
  EXPECT_EQ(host_content("NOTES.BAK"), "upper");
  EXPECT_EQ(host_content("notes.txt"), "new lower");
  EXPECT_EQ(host_content("notes.bak"), "lower");
}

TEST_F(DosFiles, TheFileWrittenAnewTakesBackItsAlias) {
  make_file("long name a.txt", "a");
  make_file("long name b.txt", "b");
  ASSERT_TRUE(dos::rename_file("LONGNA~1.TXT", "LONGNA~1.BAK"));
  // The other file keeps its own alias; the new file gets the one left free.
  EXPECT_EQ(read_through("LONGNA~1.TXT"), "<no file>");
  EXPECT_EQ(read_through("LONGNA~2.TXT"), "b");
  // Creating under the alias of the renamed file brings back its long name, not a file called
  // LONGNA~1.TXT.
  ASSERT_TRUE(create_with("LONGNA~1.TXT", "new a"));
  EXPECT_EQ(host_names(), (Names{"long name a.bak", "long name a.txt", "long name b.txt"}));
  EXPECT_EQ(host_content("long name a.txt"), "new a");
  EXPECT_EQ(host_content("long name b.txt"), "b");
}

TEST_F(DosFiles, RewrittenFilesKeepTheirPermissions) {
  make_file("shared.txt", "s", 0640);
  make_file("locked.txt", "l", 0444);
  rewrite("SHARED.TXT", "SHARED.BAK", "new");
  rewrite("LOCKED.TXT", "LOCKED.BAK", "new");
  EXPECT_EQ(host_mode("shared.txt"), 0640);
  // The new file takes the mode of the original with write permission for the owner added: 0444
  // becomes 0644. The backup stays read-only.
  EXPECT_EQ(host_mode("locked.txt"), 0644);
  EXPECT_EQ(host_mode("locked.bak"), 0444);
  // A file with no predecessor follows the mask instead: 0666 without 027 is 0640.
  mode_t saved = ::umask(027);
  bool created = create_with("OTHER.TXT", "o");
  ::umask(saved);
  // Checked only after the mask is back, so that a failure cannot leave it changed for later
  // tests.
  ASSERT_TRUE(created);
  EXPECT_EQ(host_mode("OTHER.TXT"), 0640);
}

TEST_F(DosFiles, RenameNeverReplacesAndNeedsAnEntry) {
  make_file("a.txt", "a");
  make_file("b.txt", "b");
  make_file("long name.txt", "long");
  make_dir("sub");
  // The target is refused when it is a file in either case, an alias of a long name or a
  // directory.
  for (const char *taken : {"B.TXT", "b.txt", "LONGNA~1.TXT", "SUB"})
    EXPECT_FALSE(dos::rename_file("A.TXT", taken)) << taken;
  EXPECT_FALSE(dos::rename_file("MISSING.TXT", "C.TXT"));
  EXPECT_FALSE(dos::rename_file("A.TXT", "NODIR\\C.TXT"));
  EXPECT_EQ(host_content("b.txt"), "b");
  // A rename may move the file into another folder as long as the target name is free.
  EXPECT_TRUE(dos::rename_file("A.TXT", "SUB\\C.TXT"));
  EXPECT_EQ(host_content("sub/C.TXT"), "a");
  EXPECT_EQ(host_names(), (Names{"b.txt", "long name.txt", "sub"}));
}

TEST_F(DosFiles, WhatAnotherChangesBetweenTwoCallsIsSeenAtTheNext) {
  make_file("a.txt", "a");
  make_file("c.txt", "c");
  // A table read after the folder's stamp has moved on is trusted, and
  // follows this process's renames without reading the folder again.
  ::usleep(50000);
  // This first look makes the layer read the folder, so the later calls have an older view that
  // they could wrongly rely on.
  EXPECT_EQ(dos::holder_of("A.TXT"), dos::Holder::other);
  ASSERT_TRUE(dos::rename_file("A.TXT", "A.BAK"));
  ::usleep(20000);
  // Both changes are made directly on the host: one file appears and one goes. The next two
  // renames must see each of them.
  make_file("b.txt", "b");
  ASSERT_EQ(::unlink("c.txt"), 0);
  EXPECT_TRUE(dos::rename_file("B.TXT", "B.BAK"));
  EXPECT_FALSE(dos::rename_file("C.TXT", "C.BAK"));
  ::usleep(20000);
  // The rename above gave the lower-case file a lower-case backup, hence this spelling.
  ASSERT_EQ(::unlink("a.bak"), 0);
  EXPECT_FALSE(dos::delete_file("A.BAK"));
  EXPECT_EQ(host_names(), (Names{"b.bak"}));
}

TEST_F(DosFiles, HolderOfKnowsARenamedFileByItsIdentity) {
  make_file("a.txt", "a");
  make_file("b.txt", "b");
  EXPECT_EQ(dos::holder_of("A.TXT"), dos::Holder::other);
  EXPECT_EQ(dos::holder_of("A.BAK"), dos::Holder::nothing);
  ASSERT_TRUE(dos::rename_file("A.TXT", "A.BAK"));
  // The same answer is due for any case and for the full path, since the file is recognized and
  // not the text of its name.
  EXPECT_EQ(dos::holder_of("A.BAK"), dos::Holder::renamed_here);
  EXPECT_EQ(dos::holder_of("a.bak"), dos::Holder::renamed_here);
  EXPECT_EQ(dos::holder_of((dos_folder() + "A.BAK").c_str()), dos::Holder::renamed_here);
  EXPECT_EQ(dos::holder_of("B.TXT"), dos::Holder::other);
  // After the rename the old name is free again.
  EXPECT_EQ(dos::holder_of("A.TXT"), dos::Holder::nothing);
}

TEST_F(DosFiles, DeleteRefusesReadOnlyFilesAndDirectories) {
  make_file("gone.txt", "g");
  make_file("locked.txt", "l", 0444);
  make_file("target.txt", "t");
  ASSERT_EQ(::symlink("target.txt", "link.txt"), 0);
  make_dir("dir.txt");
  EXPECT_TRUE(dos::delete_file("GONE.TXT"));
  EXPECT_FALSE(dos::delete_file("GONE.TXT"));
  EXPECT_FALSE(dos::delete_file("LOCKED.TXT"));
  EXPECT_FALSE(dos::delete_file("DIR.TXT"));
  // Deleting a link removes the link alone; target.txt is still listed below.
  EXPECT_TRUE(dos::delete_file("LINK.TXT"));
  EXPECT_EQ(host_names(), (Names{"dir.txt", "locked.txt", "target.txt"}));
  // A read-only file cannot be opened for writing either.
  EXPECT_EQ(dos::open_append("LOCKED.TXT"), dos::no_handle);
  EXPECT_EQ(host_content("locked.txt"), "l");
}

TEST_F(DosFiles, RestorePutsTheBackupsBytesBack) {
  // Holds a CR LF, a Ctrl-Z and a NUL, so a restore that translated line ends or stopped early
  // would show. The s suffix keeps what follows the NUL.
  std::string bytes = "exact\r\nbytes\x1a\0 kept"s;
  // An unusual mode, so that finding it again shows it was carried over and not given by default.
  make_file("Letter.doc", bytes, 0604);
  ASSERT_TRUE(dos::rename_file("LETTER.DOC", "LETTER.BAK"));
  ASSERT_TRUE(dos::restore_file("LETTER.BAK", "LETTER.DOC"));
  EXPECT_EQ(host_names(), (Names{"Letter.BAK", "Letter.doc"}));
  EXPECT_EQ(host_content("Letter.doc"), bytes);
  EXPECT_EQ(host_content("Letter.BAK"), bytes);
  EXPECT_EQ(host_mode("Letter.doc"), 0604);
  // Two files, not two names of one: a later change of one leaves the other.
  struct stat file, backup;
  ASSERT_EQ(::stat("Letter.doc", &file), 0);
  ASSERT_EQ(::stat("Letter.BAK", &backup), 0);
  // Different inodes show that the bytes were copied and not linked.
  EXPECT_NE(file.st_ino, backup.st_ino);
  // The target exists by now, and a restore never replaces a file.
  EXPECT_FALSE(dos::restore_file("LETTER.BAK", "LETTER.DOC"));
  EXPECT_FALSE(dos::restore_file("MISSING.BAK", "OTHER.DOC"));
  EXPECT_EQ(host_names(), (Names{"Letter.BAK", "Letter.doc"}));
}

TEST_F(DosFiles, RestoreCopiesAcrossFileSystems) {
  struct stat here, shm;
  // Needs two different devices, because within one file system the copy across would not be
  // tested.
  if (::stat(".", &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  // The process number keeps test runs going on at the same time out of each other's folder.
  std::string dir = "/dev/shm/txtlayer-" + std::to_string(::getpid());
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  std::string bytes(200000, 'z');
  bytes[12345] = '\0';
  make_file(dir + "/saved.bak", bytes, 0640);
  std::string backup = dir + "/SAVED.BAK";
  // The layer takes backslashes between folders, while the host calls around this use slashes.
  std::replace(backup.begin(), backup.end(), '/', '\\');
  bool restored = dos::restore_file(backup.c_str(), "SAVED.TXT");
  // The results are fetched and the folder outside the test's own is removed before any check, so
  // a failed check leaves nothing there.
  std::string copy = host_content("SAVED.TXT");
  int mode = host_mode("SAVED.TXT");
  ::unlink((dir + "/saved.bak").c_str());
  ::rmdir(dir.c_str());
  EXPECT_TRUE(restored);
  EXPECT_TRUE(copy == bytes);
  EXPECT_EQ(mode, 0640);
  EXPECT_EQ(host_names(), Names{"SAVED.TXT"});
}

TEST_F(DosFiles, TheHandleTableIsBounded) {
  make_file("a.txt", "a");
  std::vector<dos::Handle> open;
  // Opens the same file again and again until the layer refuses; the check inside stops the loop
  // if it never does.
  for (dos::Handle file; (file = dos::open_read("A.TXT")) != dos::no_handle;) {
    open.push_back(file);
    ASSERT_LT(open.size(), 100u);
  }
  EXPECT_GE(open.size(), 4u);
  EXPECT_TRUE(dos::close_file(open.back()));
  // A handle can be closed once only; the second close reports failure.
  EXPECT_FALSE(dos::close_file(open.back()));
  open.pop_back();
  // The closed handle must have made room for another.
  dos::Handle again = dos::open_read("A.TXT");
  EXPECT_NE(again, dos::no_handle);
  open.push_back(again);
  for (dos::Handle file : open) dos::close_file(file);
}

// Whether another open of the folder could take its lock now; takes it back
// off at once.
bool lock_is_free(const std::string &dir) {
  // The host ties such a lock to the open file and not to the process, so a fresh open conflicts
  // even with a lock that this same process holds.
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  // LOCK_NB makes a held lock fail at once instead of waiting.
  bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (fd >= 0) ::close(fd);
  return free;
}

TEST_F(DosFiles, OneFolderLockAtATime) {
  make_dir("SUB");
  make_file("SUB/A.TXT", "");
  EXPECT_EQ(dos::lock_folder("MISSING\\*.TXT"), dos::FolderLock::unavailable);
  EXPECT_TRUE(lock_is_free("."));

  // The folder of the path's last component, by any spelling of it.
  ASSERT_EQ(dos::lock_folder("sub\\*.TXT"), dos::FolderLock::taken);
  EXPECT_FALSE(lock_is_free("SUB"));
  EXPECT_TRUE(lock_is_free("."));
  // A drive letter without a backslash means the current folder, so the lock moves there.
  ASSERT_EQ(dos::lock_folder("C:A.TXT"), dos::FolderLock::taken);
  EXPECT_TRUE(lock_is_free("SUB")) << "taking a lock releases the one held";
  EXPECT_FALSE(lock_is_free("."));
  EXPECT_EQ(dos::lock_folder("MISSING\\A.TXT"), dos::FolderLock::unavailable);
  EXPECT_TRUE(lock_is_free(".")) << "a failed lock holds none";
  // The full path leads to the same folder as the short spelling did.
  ASSERT_EQ(dos::lock_folder((dos_folder() + "SUB\\A.TXT").c_str()), dos::FolderLock::taken);
  dos::unlock_folder();
  EXPECT_TRUE(lock_is_free("SUB"));
}

} // namespace
