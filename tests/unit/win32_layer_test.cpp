// The services layer on Windows: what Windows has and Linux has not
// (attributes, drives with a current folder each, names in UTF-16, short names
// of the volume, paths past MAX_PATH), set up with Windows' own calls.
#include "common/dos.h"
#include "tests/unit/layer_reads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <windows.h>

namespace {

// Removes a folder tree, also one deeper than MAX_PATH.
void remove_tree(const std::wstring &dir) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((L"\\\\?\\" + dir + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring path = dir + L"\\" + name;
      SetFileAttributesW((L"\\\\?\\" + path).c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        remove_tree(path);
      else
        DeleteFileW((L"\\\\?\\" + path).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW((L"\\\\?\\" + dir).c_str());
}

class Win32Layer : public ::testing::Test {
protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1];
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
    folder_ = std::wstring(temp) + L"txtlayer-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(GetTickCount64());
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
    wchar_t here[MAX_PATH + 1];
    GetCurrentDirectoryW(MAX_PATH + 1, here);
    home_ = here;
    ASSERT_TRUE(SetCurrentDirectoryW(folder_.c_str()));
  }

  void TearDown() override {
    SetCurrentDirectoryW(home_.c_str());
    remove_tree(folder_);
  }

  static void make_file(const std::wstring &name, const std::string &content,
                        DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written;
    WriteFile(file, content.data(), (DWORD)content.size(), &written, nullptr);
    CloseHandle(file);
    ASSERT_TRUE(SetFileAttributesW(name.c_str(), attributes));
  }

  static DWORD attributes(const std::wstring &name) { return GetFileAttributesW(name.c_str()); }

  static std::vector<std::string> found(const std::string &spec) {
    return layer_test::found_names(spec);
  }
  static std::string read_through(const std::string &path) { return layer_test::read_whole(path); }

  // Every host name in the folder, hidden ones too.
  std::vector<std::wstring> host_names() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder_ + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return names;
    do
      if (entry.cFileName[0] != L'.' || entry.cFileName[1] > L'.') names.push_back(entry.cFileName);
    while (FindNextFileW(search, &entry));
    FindClose(search);
    return names;
  }

  std::wstring folder_, home_;
};

TEST_F(Win32Layer, HiddenAndSystemEntriesAndFoldersAreNeverFound) {
  make_file(L"PLAIN.TXT", "x");
  make_file(L"RO.TXT", "x", FILE_ATTRIBUTE_READONLY);
  make_file(L"HIDDEN.TXT", "x", FILE_ATTRIBUTE_HIDDEN);
  make_file(L"SYSTEM.TXT", "x", FILE_ATTRIBUTE_SYSTEM);
  ASSERT_TRUE(CreateDirectoryW(L"DIR.TXT", nullptr));
  EXPECT_EQ(found("*.TXT"), (std::vector<std::string>{"PLAIN.TXT", "RO.TXT"}));
  // Named all the same, as on a PC: a hidden file opens by its name.
  EXPECT_EQ(read_through("HIDDEN.TXT"), "x");
}

TEST_F(Win32Layer, ReadOnlyFilesRefuseDeleteAndAppend) {
  make_file(L"RO.TXT", "kept", FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(dos::delete_file("RO.TXT"));
  EXPECT_EQ(dos::open_append("RO.TXT"), dos::no_handle);
  EXPECT_EQ(read_through("RO.TXT"), "kept");
}

TEST_F(Win32Layer, ARewrittenFileKeepsItsAttributesButReadOnly) {
  // Wine keeps only these of the attributes (and read-only); Windows keeps
  // the others too, such as not-content-indexed.
  DWORD kept = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  make_file(L"A.TXT", "old\n", kept | FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(dos::rename_file("A.TXT", "A.BAK"));
  dos::Handle file = dos::create_file("A.TXT");
  ASSERT_NE(file, dos::no_handle);
  ASSERT_TRUE(dos::write_text(file, "new\n", 4));
  ASSERT_TRUE(dos::close_file(file));
  EXPECT_EQ(attributes(L"A.TXT") & ~FILE_ATTRIBUTE_NORMAL, kept);
  EXPECT_EQ(attributes(L"A.BAK"), kept | FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(read_through("A.TXT"), "new\r\n");
  // The hidden temporary that the new text was written under is gone.
  EXPECT_EQ(host_names().size(), 2u);
}

TEST_F(Win32Layer, ANewFileNeverReplacesOneThatAppeared) {
  dos::Handle file = dos::create_file("B.TXT");
  ASSERT_NE(file, dos::no_handle);
  ASSERT_TRUE(dos::write_text(file, "mine\n", 5));
  make_file(L"B.TXT", "theirs");
  EXPECT_FALSE(dos::close_file(file));
  EXPECT_EQ(read_through("B.TXT"), "theirs");
  EXPECT_EQ(host_names(), (std::vector<std::wstring>{L"B.TXT"}));
}

TEST_F(Win32Layer, NamesOutsideAsciiHaveAliasesAndReachTheHostWhole) {
  make_file(L"caf\u00e9 cr\u00e8me.txt", "latte\n");
  ASSERT_EQ(found("*.TXT"), (std::vector<std::string>{"CAFCRM~1.TXT"}));
  EXPECT_EQ(read_through("CAFCRM~1.TXT"), "latte\n");
  // Renamed away and written anew, as swaptxt does: the new text takes the
  // name the file had, whole.
  ASSERT_TRUE(dos::rename_file("CAFCRM~1.TXT", "CAFE.BAK"));
  dos::Handle file = dos::create_file("CAFCRM~1.TXT");
  ASSERT_NE(file, dos::no_handle);
  ASSERT_TRUE(dos::close_file(file));
  EXPECT_EQ(host_names(), (std::vector<std::wstring>{L"CAFE.BAK", L"caf\u00e9 cr\u00e8me.txt"}));
}

// Windows finds a file by a short name that its volume keeps (wine makes up
// its own); the layer's DOS names come from its listing alone.
TEST_F(Win32Layer, TheVolumesShortNamesAreNeverUsed) {
  make_file(L"a long file name.txt", "long\n");
  wchar_t short_name[MAX_PATH];
  DWORD n = GetShortPathNameW(L"a long file name.txt", short_name, MAX_PATH);
  EXPECT_EQ(found("*.TXT"), (std::vector<std::string>{"ALONGF~1.TXT"}));
  EXPECT_EQ(read_through("ALONGF~1.TXT"), "long\n");
  if (n == 0 || std::wstring(short_name) == L"ALONGF~1.TXT")
    GTEST_SKIP() << "the volume keeps no other short name";
  char typed[MAX_PATH];
  WideCharToMultiByte(CP_UTF8, 0, short_name, -1, typed, sizeof typed, nullptr, nullptr);
  EXPECT_EQ(read_through(typed), "<no file>") << typed;
}

// cmd.exe keeps a current folder for every drive in the variable "=C:".
TEST_F(Win32Layer, ADriveWithoutABackslashIsThatDrivesCurrentFolder) {
  make_file(L"HERE.TXT", "here\n");
  std::wstring drive = folder_.substr(0, 2); // "C:"
  ASSERT_TRUE(SetEnvironmentVariableW((L"=" + drive).c_str(), folder_.c_str()));
  std::string spec = std::string(drive.begin(), drive.end()) + "HERE.TXT";
  EXPECT_EQ(read_through(spec), "here\n"); // the current drive: its current folder
  wchar_t other[] = L"?:\\";
  DWORD drives = GetLogicalDrives();
  for (wchar_t letter = L'C'; letter <= L'Z' && other[0] == L'?'; ++letter)
    if ((drives & (1u << (letter - L'A'))) && letter != drive[0]) other[0] = letter;
  if (other[0] == L'?') GTEST_SKIP() << "no second drive";
  ASSERT_TRUE(SetCurrentDirectoryW(other));
  EXPECT_EQ(found(spec), (std::vector<std::string>{"HERE.TXT"}));
  EXPECT_EQ(read_through(spec), "here\n");
  EXPECT_EQ(read_through(spec.substr(0, 2) + "\\HERE.TXT"), "<no file>"); // the root instead
  EXPECT_EQ(found("Q:\\NOWHERE\\*.TXT"), std::vector<std::string>{});
}

// What tells a file opened again by its name from another put under it: the
// volume's file index, which stays with the file when it is renamed.
TEST_F(Win32Layer, AFileKeepsItsIdUnderAnyNameAndAnotherPutUnderItsNameHasAnother) {
  make_file(L"a long name.txt", "first");
  dos::Handle file = dos::open_read("ALONGN~1.TXT");
  dos::FileId id;
  ASSERT_TRUE(dos::file_identity(file, id));
  EXPECT_TRUE(layer_test::is_file("ALONGN~1.TXT", id));
  // Windows moves an open file when it was opened to share that.
  ASSERT_TRUE(MoveFileExW(L"a long name.txt", L"MOVED.TXT", 0));
  EXPECT_TRUE(layer_test::is_file("MOVED.TXT", id));
  make_file(L"a long name.txt", "first");
  EXPECT_FALSE(layer_test::is_file("ALONGN~1.TXT", id));
  dos::close_file(file);
}

TEST_F(Win32Layer, PathsPastMaxPathAreReachedWhole) {
  std::wstring path = L"\\\\?\\" + folder_;
  std::string dos_path;
  for (int i = 0; i < 4; ++i) {
    path += L"\\" + std::wstring(100, L'd');
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
    dos_path += "DDDDDD~1\\";
  }
  make_file(path + L"\\DEEP.TXT", "deep\n");
  EXPECT_EQ(found(dos_path + "*.TXT"), (std::vector<std::string>{"DEEP.TXT"}));
  EXPECT_EQ(read_through(dos_path + "DEEP.TXT"), "deep\n");
}

} // namespace
