// DOS names of host entries, the directory search and the resolution of DOS
// paths, over real folders.
#include "common/dos_names.h"
#include "common/folder_names.h"
#include "tests/unit/layer_fixture.h"

#include <cstring>
#include <functional>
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

  // Each host name of the current folder with the DOS name the layer's cached
  // listing holds for it, each checked to be found by that DOS name.
  static void followed_names(Pairs &out) {
    const dos::layer::Listing *listing = dos::layer::cached_listing("");
    // Still current: the listing followed the change instead of being dropped.
    ASSERT_NE(listing, nullptr);
    // Names added since the reading are kept apart until it is read again.
    EXPECT_NE(listing->added, nullptr);
    for (int i = 0; i < listing->count; ++i) {
      out.emplace_back(listing->names[i], listing->dos_names[i]);
      EXPECT_EQ(
          dos::layer::find_dos_name(listing->by_dos, listing->dos_names, listing->dos_names[i]), i)
          << listing->dos_names[i];
    }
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
  EXPECT_EQ(read_through("FIFO.TXT"), "");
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

TEST_F(DosNames, NamesFollowOwnChanges) {
  make_named_files({"long name a.txt", "long name b.txt", "long name c.txt"});
  EXPECT_EQ(read_through("LONGNA~1.TXT"), "long name a.txt");
  ASSERT_TRUE(dos::rename_file("LONGNA~1.TXT", "LONGNA~1.BAK"));
  // The aliases of the others moved up.
  EXPECT_EQ(read_through("LONGNA~1.TXT"), "long name b.txt");
  EXPECT_EQ(read_through("LONGNA~2.TXT"), "long name c.txt");
  EXPECT_EQ(read_through("LONGNA~1.BAK"), "long name a.txt");
  ASSERT_TRUE(dos::delete_file("LONGNA~1.TXT"));
  EXPECT_EQ(read_through("LONGNA~1.TXT"), "long name c.txt");
  dos::Handle file = dos::create_file("LONGNA~1.TXT");
  ASSERT_NE(file, dos::no_handle);
  ASSERT_TRUE(dos::close_file(file));
  // Created again under the host name it had.
  EXPECT_EQ(read_through("LONGNA~1.TXT"), "");
  EXPECT_EQ(read_through("LONGNA~2.TXT"), "long name c.txt");
  EXPECT_FALSE(dos::restore_file("LONGNA~1.BAK", "LONGNA~1.TXT"));
  EXPECT_EQ(found("*.*"), (Names{"LONGNA~1.BAK", "LONGNA~1.TXT", "LONGNA~2.TXT"}));
  EXPECT_EQ(host_names(), (Names{"long name a.bak", "long name b.txt", "long name c.txt"}));
}

TEST_F(DosNames, FollowedNamesEqualAFreshReading) {
  make_named_files({"alpha.txt", "ALPHA.TXT", "beta.txt", "long name one.txt", "long name two.txt",
                    "LONGNA~1.TXT", "gamma", "d.c", "x.y"});
  // A listing read after the folder's time stamp has moved on is trusted, so
  // that the changes below are followed rather than read again.
  ::usleep(50000);
  ASSERT_NE(dos::layer::listing_of("", false), nullptr);
  auto create = [](const char *path) {
    dos::Handle file = dos::create_file(path);
    return file != dos::no_handle && dos::write_text(file, "new\n", 4) && dos::close_file(file);
  };
  const std::function<bool()> changes[] = {
      [&] { return create("NEW.TXT"); },                           // an 8.3 name alone
      [&] { return dos::rename_file("BETA.TXT", "BETA.BAK"); },    // both alone
      [&] { return dos::restore_file("BETA.BAK", "BETA.TXT"); },   // added alone
      [&] { return dos::delete_file("ALPHA.TXT"); },               // its case twin takes the name
      [&] { return dos::rename_file("LONGNA~1.TXT", "ONE.TXT"); }, // frees an alias number
      [&] { return create("LONGNA~5.TXT"); },                      // takes one
      [&] { return dos::rename_file("LONGNA~2.TXT", "LONGNA~1.TXT"); },
      [&] { return dos::rename_file("GAMMA", "long name three.txt"); },
      [&] { return dos::delete_file("D.C"); },
      [&] { return create("d.c"); },
      [&] { return dos::rename_file("X.Y", "LONGNA~2.TXT"); },
      [&] { return dos::delete_file("NEW.TXT"); },
  };
  int step = 0;
  for (const auto &change : changes) {
    ASSERT_TRUE(change()) << "step " << step;
    Pairs followed;
    followed_names(followed);
    EXPECT_EQ(followed, fresh_names()) << "step " << step;
    ++step;
  }
  // Enough names, made and deleted, that the index grows and its runs of
  // colliding slots close up around removed entries.
  for (int i = 0; i < 300; ++i)
    ASSERT_TRUE(create(("F" + std::to_string(i) + ".TXT").c_str())) << i;
  for (int i = 0; i < 300; i += 3)
    ASSERT_TRUE(dos::delete_file(("F" + std::to_string(i) + ".TXT").c_str())) << i;
  for (int i = 1; i < 300; i += 3)
    ASSERT_TRUE(dos::rename_file(("F" + std::to_string(i) + ".TXT").c_str(),
                                 ("F" + std::to_string(i) + ".BAK").c_str()))
        << i;
  Pairs followed;
  followed_names(followed);
  EXPECT_EQ(followed, fresh_names());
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
