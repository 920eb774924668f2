// DOS names of host entries, the directory search and the resolution of DOS
// paths, over real folders.
#include "common/dos_names.h"
#include "common/dos_paths.h"
#include "common/folder_names.h"
#include "tests/unit/layer_fixture.h"

#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <utility>

namespace {

using layer_test::HostFolder;
using Names = std::vector<std::string>;
// Host names with their DOS names.
using Pairs = std::vector<std::pair<std::string, std::string>>;

class DosNames : public HostFolder {
protected:
  // Makes each file with its host name as its content.
  static void make_named_files(const Names &names) {
    for (const std::string &name : names) make_file(name, name);
  }

  // Each host name of the current folder with the DOS name its table holds
  // for it, in byte order; each checked to be found by that DOS name. The
  // table must be current, so that it followed the changes without a reading.
  static Pairs table_names() { return names_of(dos::layer::cached_listing("")); }

  // The DOS name of host in pairs, or "" when it is not there.
  static std::string dos_name_in(const Pairs &pairs, const std::string &host) {
    for (const auto &pair : pairs)
      if (pair.first == host) return pair.second;
    return "";
  }

  // Every entry has a DOS name, by which it is found.
  static Pairs names_of(const dos::layer::Listing *listing) {
    EXPECT_NE(listing, nullptr);
    Pairs out;
    if (listing == nullptr) return out;
    for (int i = 0; i < listing->top; ++i) {
      const char *host = dos::layer::host_name_of(*listing, i);
      if (host == nullptr) continue;
      dos::layer::DosName dos_name;
      EXPECT_TRUE(dos::layer::dos_name_at(*listing, i, dos_name)) << host;
      out.emplace_back(host, dos_name);
      EXPECT_EQ(dos::layer::owner_of(*listing, dos_name), i) << dos_name;
    }
    EXPECT_EQ(listing->count, static_cast<int>(out.size()));
    std::sort(out.begin(), out.end());
    return out;
  }

  // A listing read after the folder's time stamp has moved on is trusted, so
  // that the changes after it are followed rather than read again.
  static void read_settled() {
    ::usleep(50000);
    ASSERT_NE(dos::layer::listing_of(""), nullptr);
  }

  // The table after another process changed the folder, read again.
  static const dos::layer::Listing *read_again() {
    make_file("poke", "");
    ::unlink("poke");
    return dos::layer::listing_of("");
  }

  // The same computed from scratch over the host names read now.
  static Pairs fresh_names() {
    Names hosts = host_names();
    std::vector<const char *> names;
    for (const std::string &host : hosts) names.push_back(host.c_str());
    std::vector<dos::layer::DosName> dos_names(hosts.size() + 1);
    EXPECT_TRUE(dos::layer::assign_dos_names(names.data(), static_cast<int>(names.size()),
                                             dos_names.data()));
    Pairs out;
    for (std::size_t i = 0; i < hosts.size(); ++i) out.emplace_back(hosts[i], dos_names[i]);
    return out;
  }
};

TEST_F(DosNames, EachHostNameHasItsDosName) {
  struct Case {
    const char *host;
    const char *dos;
  };
  const Case cases[] = {
      {"readme.txt", "README.TXT"},
      {"CMakeLists.txt", "CMAKEL~1.TXT"},
      {"DATA", "DATA"},
      {"a b.txt", "AB~1.TXT"},
      {"x+y.c", "XY~1.C"},
      {"archive.tar.gz", "ARCHIV~1.GZ"},
      {"+++.txt", "_~1.TXT"},
      {"\xc3\xa4\xc3\xb6.txt", "_~2.TXT"},
      {"page.html", "PAGE~1.HTM"},
      {"a.b.c", "AB~1.C"},
      {"ends.", "ENDS~1"},
      {"~$x.doc", "~$X.DOC"},
      {"(1)!{2}.^#&", "(1)!{2}.^#&"},
      {"ninechars", "NINECH~1"},
      {"12345678.123", "12345678.123"},
      {"x.1234", "X~1.123"},
  };
  for (const Case &c : cases) make_file(c.host, c.host);
  std::set<std::string> expected;
  for (const Case &c : cases) expected.insert(c.dos);
  Names all = found("*.*");
  EXPECT_EQ(Names(expected.begin(), expected.end()), all);
  for (const Case &c : cases) EXPECT_EQ(read_through(c.dos), c.host) << c.dos;
}

TEST_F(DosNames, AliasesAreNumberedInByteOrderAroundTakenNames) {
  make_named_files(
      {"longname2.txt", "LONGNA~1.TXT", "longname1.txt", "Long Name.txt", "Long.Name"});
  EXPECT_EQ(read_through("LONGNA~1.TXT"), "LONGNA~1.TXT");
  EXPECT_EQ(read_through("LONGNA~2.TXT"), "Long Name.txt");
  EXPECT_EQ(read_through("LONGNA~3.TXT"), "longname1.txt");
  EXPECT_EQ(read_through("LONGNA~4.TXT"), "longname2.txt");
  EXPECT_EQ(read_through("LONG~1.NAM"), "Long.Name");
}

TEST_F(DosNames, NamesAlikeInTheirFirstCharactersAreNumberedInByteOrder) {
  // One name is the start of all the others, and two are alike for more
  // than eight characters after it.
  make_named_files(
      {"chapter two.txt", "chapter one of the rest.txt", "chapter", "chapter one of the book.txt"});
  EXPECT_EQ(read_through("CHAPTER"), "chapter");
  EXPECT_EQ(read_through("CHAPTE~1.TXT"), "chapter one of the book.txt");
  EXPECT_EQ(read_through("CHAPTE~2.TXT"), "chapter one of the rest.txt");
  EXPECT_EQ(read_through("CHAPTE~3.TXT"), "chapter two.txt");
}

TEST_F(DosNames, TwoDigitNumbersShortenTheBase) {
  Names hosts;
  for (int i = 0; i < 12; ++i) hosts.push_back("longname" + std::to_string(100 + i) + ".txt");
  make_named_files(hosts);
  Names all = found("*.TXT");
  ASSERT_EQ(all.size(), 12u);
  // "A" sorts before "~".
  EXPECT_EQ(all[0], "LONGNA~1.TXT");
  EXPECT_EQ(all[9], "LONGN~10.TXT");
  EXPECT_EQ(all[11], "LONGN~12.TXT");
  EXPECT_EQ(read_through("LONGNA~9.TXT"), "longname108.txt");
  EXPECT_EQ(read_through("LONGN~10.TXT"), "longname109.txt");
  EXPECT_EQ(read_through("LONGN~12.TXT"), "longname111.txt");
}

TEST_F(DosNames, CaseTwinsTheFirstInByteOrderKeepsTheName) {
  make_named_files({"notes.txt", "NOTES.TXT", "Notes.txt"});
  EXPECT_EQ(found("NOTES*.TXT"), (Names{"NOTES.TXT", "NOTES~1.TXT", "NOTES~2.TXT"}));
  EXPECT_EQ(read_through("NOTES.TXT"), "NOTES.TXT");
  EXPECT_EQ(read_through("NOTES~1.TXT"), "Notes.txt");
  EXPECT_EQ(read_through("NOTES~2.TXT"), "notes.txt");
  // A host name typed exactly is that entry, whatever its DOS name.
  EXPECT_EQ(read_through("notes.txt"), "notes.txt");
}

TEST_F(DosNames, HiddenFilesHaveNamesButAreNeverFound) {
  make_named_files({".x.txt", "x+.txt", ".profile", "seen.txt"});
  EXPECT_EQ(found("*.*"), (Names{"SEEN.TXT", "X~2.TXT"}));
  EXPECT_EQ(read_through("X~1.TXT"), ".x.txt");
  EXPECT_EQ(read_through("X~2.TXT"), "x+.txt");
  EXPECT_TRUE(found(".*").empty());
}

TEST_F(DosNames, OnlyRegularFilesAndLinksToThemAreFound) {
  make_file("file.txt", "f");
  make_file("locked.txt", "r", 0444);
  make_dir("dir.txt");
  ASSERT_EQ(::mkfifo("fifo.txt", 0644), 0);
  ASSERT_EQ(::symlink("file.txt", "link.txt"), 0);
  ASSERT_EQ(::symlink("missing", "dead.txt"), 0);
  ASSERT_EQ(::symlink("dir.txt", "dirlink.txt"), 0);
  EXPECT_EQ(found("*.TXT"), (Names{"FILE.TXT", "LINK.TXT", "LOCKED.TXT"}));
  EXPECT_EQ(read_through("LINK.TXT"), "f");
  // Not even by its name: a FIFO put where a file was found is never opened.
  EXPECT_EQ(read_through("FIFO.TXT"), "<no file>");
  EXPECT_EQ(read_through("DIR.TXT"), "<no file>");
}

TEST_F(DosNames, FoundInDosNameOrderFromOneReading) {
  make_named_files({"b.txt", "A.TXT", "c.txt", "CMakeLists.txt", "_.txt"});
  dos::FindResult result;
  ASSERT_TRUE(dos::find_first("*.TXT", dos::attr_files, result));
  EXPECT_STREQ(result.name, "A.TXT");
  // Changes after the search began are not seen by it.
  make_file("aa.txt", "new");
  ::unlink("c.txt");
  Names rest;
  while (dos::find_next(result)) rest.push_back(result.name);
  EXPECT_EQ(rest, (Names{"B.TXT", "C.TXT", "CMAKEL~1.TXT", "_.TXT"}));
  EXPECT_FALSE(dos::find_next(result));
  EXPECT_EQ(found("*.TXT"), (Names{"A.TXT", "AA.TXT", "B.TXT", "CMAKEL~1.TXT", "_.TXT"}));
}

TEST_F(DosNames, WildcardsMatchByTheEightPlusThreeFields) {
  const Names hosts = {"A",          "AB",    "ABC", "A.TXT", "AB.TX", "abcdefgh.txt",
                       "ABCXYZ.TXT", "NOEXT", "X.C", "ABC.T"};
  make_named_files(hosts);
  struct Case {
    const char *pattern;
    Names found;
  };
  const Case cases[] = {
      {"*", {"A", "AB", "ABC", "NOEXT"}},
      {"*.", {"A", "AB", "ABC", "NOEXT"}},
      {"*.*",
       {"A", "A.TXT", "AB", "AB.TX", "ABC", "ABC.T", "ABCDEFGH.TXT", "ABCXYZ.TXT", "NOEXT", "X.C"}},
      {"????????.???",
       {"A", "A.TXT", "AB", "AB.TX", "ABC", "ABC.T", "ABCDEFGH.TXT", "ABCXYZ.TXT", "NOEXT", "X.C"}},
      {"A?", {"A", "AB"}},
      {"?", {"A"}},
      {"*.TX?", {"A.TXT", "AB.TX", "ABCDEFGH.TXT", "ABCXYZ.TXT"}},
      {"ABC*XYZ.T*", {"ABC.T", "ABCDEFGH.TXT", "ABCXYZ.TXT"}},
      {"a?.txt", {"A.TXT"}},
      {"abcdefghij.txt", {"ABCDEFGH.TXT"}},
      {"ABC.TXTX", {}},
      {"*.C", {"X.C"}},
      {"X.C.D", {}},
      {"B*", {}},
  };
  for (const Case &c : cases) EXPECT_EQ(found(c.pattern), c.found) << c.pattern;
}

TEST_F(DosNames, PathsResolveByDosRules) {
  make_dir("Docs");
  make_file("Docs/Report.txt", "report");
  make_dir("long directory");
  make_file("long directory/CMakeLists.txt", "cmake");
  make_file("Abc.txt", "upper first");
  make_file("aBC.txt", "lower first");
  const std::string absolute = dos_folder();
  struct Case {
    std::string path;
    const char *content;
  };
  const Case cases[] = {
      {"DOCS\\REPORT.TXT", "report"},
      {"docs\\report.txt", "report"},
      {"C:DOCS\\REPORT.TXT", "report"},
      {"z:Docs\\Report.txt", "report"},
      {absolute + "DOCS\\REPORT.TXT", "report"},
      {"C:" + absolute + "docs\\report.txt", "report"},
      {".\\DOCS\\..\\Docs\\.\\REPORT.TXT", "report"},
      {"LONGDI~1\\CMAKEL~1.TXT", "cmake"},
      {"long directory\\cmakelists.txt", "cmake"},
      {"ABC.TXT", "upper first"},
      {"aBC.txt", "lower first"},
      {"DOCS/REPORT.TXT", "<no file>"},
      {"Docs/Report.txt", "<no file>"},
      {"DOCS\\\\REPORT.TXT", "<no file>"},
      {"DOCS\\MISSING.TXT", "<no file>"},
      {"NODIR\\REPORT.TXT", "<no file>"},
      {"REPORT.TXT\\", "<no file>"},
      {"", "<no file>"},
      {"C:", "<no file>"},
  };
  for (const Case &c : cases) EXPECT_EQ(read_through(c.path), c.content) << c.path;
}

TEST_F(DosNames, TheSearchFailsForMissingOrWildDirectories) {
  make_dir("docs");
  make_file("docs/a.txt", "a");
  EXPECT_EQ(found("DOCS\\*.TXT"), Names{"A.TXT"});
  EXPECT_EQ(found("C:docs\\*.*"), Names{"A.TXT"});
  EXPECT_EQ(found(dos_folder() + "DOCS\\A.TXT"), Names{"A.TXT"});
  for (const char *spec :
       {"D*\\*.TXT", "DOC?\\A.TXT", "NODIR\\*.*", "DOCS\\", "C:", "docs/a.txt", "DOCS\\A.TXT\\*.*"})
    EXPECT_TRUE(found(spec).empty()) << spec;
}

TEST_F(DosNames, TheAttributeWidensTheSearchAsDosDoes) {
  make_file("a.txt", "a");
  make_file(".hidden.txt", "h");
  make_dir("dir");
  ASSERT_EQ(::symlink("dir", "dirlink"), 0);
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);
  struct Case {
    int attribute;
    Names found;
  };
  const Case cases[] = {
      {0, {"A.TXT"}},
      {1, {"A.TXT"}},
      {4 | 32, {"A.TXT"}},
      {2, {"A.TXT", "HIDDEN~1.TXT"}},
      {16, {"A.TXT", "DIR", "DIRLINK"}},
      {2 | 16, {"A.TXT", "DIR", "DIRLINK", "HIDDEN~1.TXT"}},
      {8, {}},
      {8 | 16, {}},
  };
  for (const Case &c : cases) {
    Names names;
    dos::FindResult result;
    if (dos::find_first("*.*", c.attribute, result)) {
      do names.push_back(result.name);
      while (dos::find_next(result));
    }
    EXPECT_EQ(names, c.found) << c.attribute;
  }
}

TEST_F(DosNames, PathsLongerThanTheLimitAreRefused) {
  std::string deep;
  while (deep.size() <= static_cast<std::size_t>(dos::max_path)) deep += "D\\";
  deep += "A.TXT";
  EXPECT_EQ(read_through(deep), "<no file>");
  EXPECT_TRUE(found(deep).empty());
  EXPECT_EQ(dos::create_file(deep.c_str()), dos::no_handle);
  EXPECT_EQ(dos::open_append(deep.c_str()), dos::no_handle);
  std::string long_name(300, 'N');
  EXPECT_EQ(read_through(long_name), "<no file>");
}

TEST_F(DosNames, FilesMadeByOthersAreSeenAtOnce) {
  make_file("a.txt", "a");
  EXPECT_EQ(read_through("A.TXT"), "a");
  make_file("b.txt", "b");
  EXPECT_EQ(read_through("B.TXT"), "b");
  ::unlink("a.txt");
  make_file("A.txt", "new a");
  EXPECT_EQ(read_through("A.TXT"), "new a");
}

TEST_F(DosNames, OwnChangesLeaveTheOtherNamesWhereTheyAre) {
  make_named_files({"long name a.txt", "long name b.txt", "long name c.txt"});
  EXPECT_EQ(read_through("LONGNA~1.TXT"), "long name a.txt");
  ASSERT_TRUE(dos::rename_file("LONGNA~1.TXT", "LONGNA~1.BAK"));
  EXPECT_EQ(read_through("LONGNA~1.TXT"), "<no file>");
  EXPECT_EQ(read_through("LONGNA~2.TXT"), "long name b.txt");
  EXPECT_EQ(read_through("LONGNA~3.TXT"), "long name c.txt");
  EXPECT_EQ(read_through("LONGNA~1.BAK"), "long name a.txt");
  ASSERT_TRUE(dos::delete_file("LONGNA~2.TXT"));
  EXPECT_EQ(read_through("LONGNA~3.TXT"), "long name c.txt");
  dos::Handle file = dos::create_file("LONGNA~1.TXT");
  ASSERT_NE(file, dos::no_handle);
  ASSERT_TRUE(dos::close_file(file));
  // Created again under the host name it had, and the DOS name it was
  // created under.
  EXPECT_EQ(read_through("LONGNA~1.TXT"), "");
  EXPECT_FALSE(dos::restore_file("LONGNA~1.BAK", "LONGNA~1.TXT"));
  EXPECT_EQ(found("*.*"), (Names{"LONGNA~1.BAK", "LONGNA~1.TXT", "LONGNA~3.TXT"}));
  EXPECT_EQ(host_names(), (Names{"long name a.bak", "long name a.txt", "long name c.txt"}));
  // A new run numbers the family afresh.
  EXPECT_EQ(fresh_names(), (Pairs{{"long name a.bak", "LONGNA~1.BAK"},
                                  {"long name a.txt", "LONGNA~1.TXT"},
                                  {"long name c.txt", "LONGNA~2.TXT"}}));
}

TEST_F(DosNames, ADosNameOfNeitherFormIsKeptWithItsEntry) {
  make_named_files({"long name a.txt", "long name b.txt"});
  read_settled();
  // An entry made under a DOS name that is neither its host name in
  // capitals nor one of its aliases.
  dos::layer::DirState before = dos::layer::before_change("");
  make_file("odd one.txt", "odd one.txt");
  dos::layer::after_change("", before, nullptr, "odd one.txt", "PLAIN.TXT");
  EXPECT_EQ(dos_name_in(table_names(), "odd one.txt"), "PLAIN.TXT");
  EXPECT_EQ(read_through("PLAIN.TXT"), "odd one.txt");
  Pairs read = names_of(read_again());
  EXPECT_EQ(dos_name_in(read, "odd one.txt"), "PLAIN.TXT");
  EXPECT_EQ(dos_name_in(read, "long name b.txt"), "LONGNA~2.TXT");
  ::unlink("odd one.txt");
  EXPECT_EQ(dos_name_in(names_of(read_again()), "odd one.txt"), "");
  EXPECT_EQ(read_through("PLAIN.TXT"), "<no file>");
}

TEST_F(DosNames, EntriesThatAppearTakeTheirOwnNameOrTheLowestFreeAlias) {
  make_named_files(
      {"long name a.txt", "long name b.txt", "long name c.txt", "ALPHA.TXT", "alpha.txt"});
  EXPECT_EQ(found("*.TXT"),
            (Names{"ALPHA.TXT", "ALPHA~1.TXT", "LONGNA~1.TXT", "LONGNA~2.TXT", "LONGNA~3.TXT"}));
  // Another process takes some away and makes others; the next reading sees
  // the names of those that went as free at once.
  ::unlink("long name b.txt");
  ::unlink("ALPHA.TXT");
  make_named_files(
      {"long name 0.txt", "longna~4.txt", "LONGNA~1.TXT", "Long Name D.txt", "Alpha.txt"});
  EXPECT_EQ(found("*.TXT"),
            (Names{"ALPHA.TXT", "ALPHA~1.TXT", "LONGNA~1.TXT", "LONGNA~2.TXT", "LONGNA~3.TXT",
                   "LONGNA~4.TXT", "LONGNA~5.TXT", "LONGNA~6.TXT"}));
  const Pairs expected = {
      {"ALPHA.TXT", ""}, // gone
      {"Alpha.txt", "ALPHA.TXT"},
      {"LONGNA~1.TXT", "LONGNA~2.TXT"},
      {"Long Name D.txt", "LONGNA~5.TXT"},
      {"alpha.txt", "ALPHA~1.TXT"},
      {"long name 0.txt", "LONGNA~6.TXT"},
      {"long name a.txt", "LONGNA~1.TXT"},
      {"long name c.txt", "LONGNA~3.TXT"},
      {"longna~4.txt", "LONGNA~4.TXT"},
  };
  Pairs held = names_of(dos::layer::listing_of(""));
  for (const auto &[host, dos_name] : expected)
    EXPECT_EQ(dos_name_in(held, host), dos_name) << host;
  // A DOS name is found under its entry's content, unless a host name is
  // typed exactly.
  EXPECT_EQ(read_through("LONGNA~2.TXT"), "LONGNA~1.TXT");
  EXPECT_EQ(read_through("LONGNA~6.TXT"), "long name 0.txt");
  EXPECT_EQ(read_through("ALPHA.TXT"), "Alpha.txt");
}

TEST_F(DosNames, ChangesKeepEveryOtherNameAndGiveTheNameAskedFor) {
  make_named_files({"alpha.txt", "ALPHA.TXT", "beta.txt", "long name one.txt", "long name two.txt",
                    "LONGNA~1.TXT", "gamma", "d.c", "x.y"});
  read_settled();
  auto create = [](const std::string &path) {
    dos::Handle file = dos::create_file(path.c_str());
    return file != dos::no_handle && dos::write_text(file, "new\n", 4) && dos::close_file(file);
  };
  // Each change with the DOS names it takes away and the one it makes.
  struct Change {
    std::function<bool()> run;
    Names gone;
    std::string made;
  };
  const Change changes[] = {
      {[&] { return create("NEW.TXT"); }, {}, "NEW.TXT"},
      {[&] { return dos::rename_file("BETA.TXT", "BETA.BAK"); }, {"BETA.TXT"}, "BETA.BAK"},
      {[&] { return dos::restore_file("BETA.BAK", "BETA.TXT"); }, {}, "BETA.TXT"},
      {[&] { return dos::delete_file("ALPHA.TXT"); }, {"ALPHA.TXT"}, ""},
      {[&] { return dos::rename_file("LONGNA~1.TXT", "ONE.TXT"); }, {"LONGNA~1.TXT"}, "ONE.TXT"},
      {[&] { return create("LONGNA~5.TXT"); }, {}, "LONGNA~5.TXT"},
      {[&] { return dos::rename_file("LONGNA~2.TXT", "LONGNA~1.TXT"); },
       {"LONGNA~2.TXT"},
       "LONGNA~1.TXT"},
      // The lowest free alias, given back by the rename before.
      {[&] { return dos::rename_file("GAMMA", "long name three.txt"); }, {"GAMMA"}, "LONGNA~2.TXT"},
      {[&] { return dos::delete_file("D.C"); }, {"D.C"}, ""},
      {[&] { return create("d.c"); }, {}, "D.C"},
      {[&] { return dos::rename_file("X.Y", "LONGNA~4.TXT"); }, {"X.Y"}, "LONGNA~4.TXT"},
      {[&] { return dos::delete_file("NEW.TXT"); }, {"NEW.TXT"}, ""},
  };
  int step = 0;
  Pairs before = table_names();
  for (const Change &change : changes) {
    ASSERT_TRUE(change.run()) << "step " << step;
    Pairs after = table_names();
    std::set<std::string> now;
    for (const auto &[host, dos_name] : after) now.insert(dos_name);
    EXPECT_EQ(now.size(), after.size()) << "step " << step;
    // Every entry still there kept its name.
    for (const auto &[host, dos_name] : before) {
      bool went = std::find(change.gone.begin(), change.gone.end(), dos_name) != change.gone.end();
      EXPECT_EQ(dos_name_in(after, host), went ? "" : dos_name) << "step " << step << ": " << host;
    }
    if (!change.made.empty()) {
      EXPECT_EQ(now.count(change.made), 1u) << "step " << step;
    }
    EXPECT_EQ(after.size(), before.size() - change.gone.size() + (change.made.empty() ? 0 : 1))
        << "step " << step;
    before = after;
    ++step;
  }
  EXPECT_EQ(read_through("LONGNA~2.TXT"), "gamma");
  // Nothing was taken from under the table: reading it again keeps it as it is.
  EXPECT_EQ(names_of(read_again()), before);
}

// The rules of a run's DOS names, kept the simple way: every host name with
// its DOS name, and the lowest free alias found by trying every number.
class NameModel {
public:
  explicit NameModel(const Pairs &pairs) : held_(pairs.begin(), pairs.end()) {}

  Pairs pairs() const { return Pairs(held_.begin(), held_.end()); }
  std::set<std::string> hosts() const {
    std::set<std::string> hosts;
    for (const auto &pair : held_) hosts.insert(pair.first);
    return hosts;
  }

  // Others changed the folder to hold now; the reading sees it.
  void read(const std::set<std::string> &now) {
    for (auto at = held_.begin(); at != held_.end();)
      at = now.count(at->first) != 0 ? std::next(at) : held_.erase(at);
    Names appeared;
    for (const std::string &host : now)
      if (held_.count(host) == 0) appeared.push_back(host);
    for (const std::string &host : appeared) held_[host] = "";
    for (const std::string &host : appeared) take_own(host, host);
    for (const std::string &host : appeared)
      if (held_[host].empty()) held_[host] = lowest_alias(host);
  }

  // This process made host (removing gone, when not empty) under the name
  // asked for.
  void change(const std::string &gone, const std::string &host, const std::string &asked) {
    held_.erase(gone);
    if (host.empty()) return;
    held_[host] = "";
    if (!take_own(host, asked)) held_[host] = lowest_alias(host);
  }

private:
  bool taken(const std::string &dos_name) const {
    for (const auto &pair : held_)
      if (pair.second == dos_name) return true;
    return false;
  }

  bool take_own(const std::string &host, const std::string &name) {
    if (!dos::layer::is_short_name(name.c_str())) return false;
    dos::layer::DosName dos_name;
    dos::layer::short_name_of(name.c_str(), dos_name);
    if (taken(dos_name)) return false;
    held_[host] = dos_name;
    return true;
  }

  // A name alone in a folder has the first alias of its family: from it the
  // prefix and extension. A "+" keeps an 8.3 name from being its own.
  std::string lowest_alias(const std::string &host) const {
    std::string name = host;
    std::size_t dot = name.rfind('.');
    name.insert(dot == std::string::npos ? name.size() : dot, "+");
    const char *names[] = {name.c_str()};
    dos::layer::DosName first;
    EXPECT_TRUE(dos::layer::assign_dos_names(names, 1, &first));
    std::string alias = first;
    std::string base = alias.substr(0, alias.find('~'));
    std::string ext = alias.find('.') == std::string::npos ? "" : alias.substr(alias.find('.'));
    for (int digits = 1, low = 1; digits <= 7; ++digits, low *= 10) {
      std::string prefix = base.substr(0, std::min<std::size_t>(base.size(), 7 - digits));
      for (int number = low; number < low * 10; ++number) {
        std::string tried = prefix + "~" + std::to_string(number) + ext;
        if (!taken(tried)) return tried;
      }
    }
    return "";
  }

  std::map<std::string, std::string> held_;
};

TEST_F(DosNames, RandomChangesFollowTheRulesOfARun) {
  // Long names of a few families, 8.3 names, case twins and names that look
  // like aliases.
  const Names pool = {"long name %d.txt", "LONG NAME %d.TXT", "longna~%d.txt", "F%d.TXT",
                      "f%d.txt",          "other file %d",    "x%d.longer"};
  std::mt19937 random(12);
  auto pick = [&](std::size_t count) { return static_cast<std::size_t>(random() % count); };
  auto some_name = [&] {
    char name[64];
    std::snprintf(name, sizeof name, pool[pick(pool.size())].c_str(), static_cast<int>(pick(12)));
    return std::string(name);
  };
  // Every file holds text of its own, so that its content tells which it is.
  int made = 0;
  auto unique = [&] { return "file " + std::to_string(++made); };
  for (int i = 0; i < 20; ++i) make_file(some_name(), unique());
  read_settled();
  NameModel model(names_of(dos::layer::listing_of("")));
  for (int phase = 0; phase < 12; ++phase) {
    // Others make and remove entries; a reading that is trusted sees them.
    for (int i = 0; i < 6; ++i) {
      std::string host = some_name();
      if (pick(2) == 0)
        make_file(host, unique());
      else
        ::unlink(host.c_str());
    }
    ::usleep(20000);
    Names found_now = host_names();
    model.read(std::set<std::string>(found_now.begin(), found_now.end()));
    ASSERT_EQ(names_of(dos::layer::listing_of("")), model.pairs()) << "phase " << phase;
    // Each DOS name leads to its own entry, whatever case twins and names
    // like aliases appeared.
    for (const auto &[host, dos_name] : model.pairs()) {
      char found[dos::host::name_size];
      ASSERT_TRUE(dos::layer::lookup("", dos_name.c_str(), found)) << dos_name;
      EXPECT_EQ(found, host) << "phase " << phase;
      EXPECT_EQ(read_through(dos_name), host_content(host)) << "phase " << phase;
    }
    // This process creates, renames and deletes; the table follows.
    for (int i = 0; i < 8; ++i) {
      Pairs held = model.pairs();
      std::set<std::string> before = model.hosts();
      std::string asked = some_name();
      const auto &[host, dos_name] = held[pick(held.size())];
      std::string gone;
      bool done;
      switch (pick(3)) {
      case 0: {
        dos::Handle file = dos::create_file(asked.c_str());
        std::string text = unique();
        done = file != dos::no_handle && dos::write_text(file, text.data(), text.size()) &&
               dos::close_file(file);
        break;
      }
      case 1:
        done = dos::rename_file(dos_name.c_str(), asked.c_str());
        gone = host;
        break;
      default:
        done = dos::delete_file(dos_name.c_str());
        gone = host;
        asked.clear();
      }
      if (!done) continue;
      Names now = host_names();
      std::string added;
      for (const std::string &name : now)
        if (before.count(name) == 0) added = name;
      model.change(gone, added, asked);
      ASSERT_EQ(table_names(), model.pairs())
          << "phase " << phase << " step " << i << ": " << dos_name << " " << asked << " " << added;
    }
  }
}

TEST_F(DosNames, ManyOwnChangesKeepTheTableWhole) {
  read_settled();
  auto create = [](const std::string &path) {
    dos::Handle file = dos::create_file(path.c_str());
    return file != dos::no_handle && dos::close_file(file);
  };
  // Enough names, made, renamed and deleted, that the indexes grow and their
  // runs of colliding slots close up around removed entries.
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(create("F" + std::to_string(i) + ".TXT")) << i;
    ASSERT_TRUE(create("LONGNAME~" + std::to_string(i))) << i;
  }
  for (int i = 0; i < 300; i += 3)
    ASSERT_TRUE(dos::delete_file(("F" + std::to_string(i) + ".TXT").c_str())) << i;
  for (int i = 1; i < 300; i += 3)
    ASSERT_TRUE(dos::rename_file(("F" + std::to_string(i) + ".TXT").c_str(),
                                 ("F" + std::to_string(i) + ".BAK").c_str()))
        << i;
  Pairs held = table_names();
  // Nothing was taken from under the table: reading it again keeps it as it is.
  EXPECT_EQ(names_of(read_again()), held);
  EXPECT_EQ(held.size(), 500u);
  EXPECT_EQ(read_through("LONGNA~1"), "");
}

TEST_F(DosNames, TwentyThousandAliasesOfOneFamilyAreFoundInOrderAndOpened) {
  make_dir("many");
  const int count = 20000;
  for (int i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "many/long file name %05d.text", i);
    int fd = ::open(name, O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  dos::FindResult result;
  ASSERT_TRUE(dos::find_first("MANY\\*.TEX", dos::attr_files, result));
  std::set<std::string> seen;
  std::string previous;
  do {
    std::string name = result.name;
    EXPECT_LT(previous, name);
    previous = name;
    seen.insert(name);
    dos::Handle file = dos::open_read(("many\\" + name).c_str());
    ASSERT_NE(file, dos::no_handle) << name;
    dos::close_file(file);
  } while (dos::find_next(result));
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(count));
  EXPECT_EQ(seen.count("LONGFI~1.TEX"), 1u);
  EXPECT_EQ(seen.count("LONGF~10.TEX"), 1u);
  EXPECT_EQ(seen.count("LONG~100.TEX"), 1u);
  EXPECT_EQ(seen.count("LON~1000.TEX"), 1u);
  EXPECT_EQ(seen.count("LO~10000.TEX"), 1u);
}

TEST(DosNameAssignment, FiftyThousandAliasesAreUniqueAndRepeatable) {
  const int count = 50000;
  std::vector<std::string> hosts;
  for (int i = 0; i < count; ++i) {
    // Names that share their first six letters, and a few that collide with
    // the aliases they would get.
    hosts.push_back("report of week " + std::to_string(i) + ".txt");
    if (i % 1000 == 0) hosts.push_back("REPORT~" + std::to_string(i / 1000 + 1) + ".TXT");
  }
  std::sort(hosts.begin(), hosts.end());
  std::vector<const char *> names;
  for (const std::string &host : hosts) names.push_back(host.c_str());
  std::vector<dos::layer::DosName> first(names.size()), second(names.size());
  ASSERT_TRUE(
      dos::layer::assign_dos_names(names.data(), static_cast<int>(names.size()), first.data()));
  ASSERT_TRUE(
      dos::layer::assign_dos_names(names.data(), static_cast<int>(names.size()), second.data()));
  std::set<std::string> unique;
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_STREQ(first[i], second[i]);
    EXPECT_LE(std::strlen(first[i]), 12u);
    unique.insert(first[i]);
  }
  EXPECT_EQ(unique.size(), names.size());
}

} // namespace
