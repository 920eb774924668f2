// The file calls of the host interface on Windows: file handles opened with
// CreateFileW, and new files written under a hidden temporary name in their
// folder, flushed to the disk and moved under their name with MoveFileExW,
// which never replaces an entry (no MOVEFILE_REPLACE_EXISTING).
#include "common/tuning.h"
#include "common/win32/win32.h"

#include <cstdio>
#include <cstring>

namespace dos::host {
namespace {

unsigned temp_number = 0;

// What Windows refuses to share with others while this process has a file
// open: nothing. Others may read, write, rename or delete it meanwhile, as
// on POSIX.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE handle_of(File file) {
  return reinterpret_cast<HANDLE>(file);
}

File file_of(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? no_file : reinterpret_cast<File>(handle);
}

HANDLE open_wide(const char *path, DWORD access, DWORD disposition, DWORD flags) {
  wchar_t wide[wide_path_size];
  if (!to_wide(path, wide, wide_path_size)) return INVALID_HANDLE_VALUE;
  return CreateFileW(wide, access, share_all, nullptr, disposition, flags, nullptr);
}

// The attributes a created file is to have when it takes its name, kept from
// its creation until then: a temporary is hidden only while it is one.
struct Wanted {
  HANDLE file;
  DWORD attributes;
};
// Commits under way at once: as many as before the layer allowed more, since
// each file is flushed on its own here.
constexpr int commits_at_once = layer::windows_commits;
// Room for every open handle and every commit under way.
constexpr int wanted_count = 16 + commits_at_once;
Wanted wanted[wanted_count];

Wanted *wanted_of(HANDLE file) {
  for (Wanted &entry : wanted)
    if (entry.file == file) return &entry;
  return nullptr;
}

void want(HANDLE file, DWORD attributes) {
  Wanted *entry = wanted_of(file);
  if (entry == nullptr) entry = wanted_of(nullptr);
  if (entry != nullptr) *entry = Wanted{file, attributes};
}

// Gives the open file its attributes (FILE_ATTRIBUTE_NORMAL for none).
bool set_attributes(HANDLE file, DWORD attributes) {
  FILE_BASIC_INFO info;
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &info, sizeof info)) return false;
  info.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info);
}

// Moves from to to unless to names an entry; nothing is ever replaced.
bool move_exclusive(const char *from, const char *to) {
  wchar_t wide_from[wide_path_size], wide_to[wide_path_size];
  return to_wide(from, wide_from, wide_path_size) && to_wide(to, wide_to, wide_path_size) &&
         MoveFileExW(wide_from, wide_to, MOVEFILE_WRITE_THROUGH);
}

} // namespace

DWORD attributes_of(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileInformationByHandle(file, &info) ? info.dwFileAttributes : 0;
}

DWORD *wanted_attributes(HANDLE file) {
  Wanted *entry = wanted_of(file);
  return entry != nullptr ? &entry->attributes : nullptr;
}

File open_reading(const char *path, long long &size) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened.
  HANDLE file = open_wide(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
  if (file == INVALID_HANDLE_VALUE) return no_file;
  // Only a file on a disk: never a device (the console, NUL) or a pipe.
  LARGE_INTEGER bytes;
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &bytes)) {
    CloseHandle(file);
    return no_file;
  }
  size = static_cast<long long>(bytes.QuadPart);
  return file_of(file);
}

// A list is never reached through a reparse point (a symbolic link or a
// junction): Windows tells no owner of a link that the process could trust
// without asking for its security descriptor, so none is followed.
File open_list(const char *path, bool append, long long &size) {
  // Append access alone: every write goes to the end, whoever else appends.
  DWORD access = append ? FILE_APPEND_DATA | SYNCHRONIZE : GENERIC_READ;
  HANDLE file = open_wide(path, access, OPEN_EXISTING,
                          FILE_FLAG_OPEN_REPARSE_POINT |
                              (append ? FILE_ATTRIBUTE_NORMAL : FILE_FLAG_SEQUENTIAL_SCAN));
  if (file == INVALID_HANDLE_VALUE) return no_file;
  BY_HANDLE_FILE_INFORMATION info;
  constexpr DWORD refused = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & refused) != 0) {
    CloseHandle(file);
    return no_file;
  }
  size = static_cast<long long>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  return file_of(file);
}

File create_appending(const char *path, int mode) {
  DWORD attributes = mode >= 0 && (mode & 0222) == 0 ? FILE_ATTRIBUTE_READONLY : 0;
  return file_of(open_wide(path, FILE_APPEND_DATA | SYNCHRONIZE, CREATE_NEW,
                           attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL));
}

// Windows sets no limit on a process's open files that a run could meet.
bool can_open_files(int) {
  return true;
}

long read_file(File file, char *buffer, std::size_t size) {
  win32::end_if_interrupted();
  DWORD chunk = size > 1u << 30 ? 1u << 30 : static_cast<DWORD>(size), n = 0;
  if (ReadFile(handle_of(file), buffer, chunk, &n, nullptr)) return static_cast<long>(n);
  // The writer of a pipe is gone: its end.
  return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

bool identity(File file, FileId &id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle_of(file), &info)) return false;
  // As status gives it: the file index of NTFS holds a sequence number.
  id = FileId{info.dwVolumeSerialNumber,
              (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, 0};
  return true;
}

bool seek_file(File file, long long offset) {
  LARGE_INTEGER to;
  to.QuadPart = offset;
  return SetFilePointerEx(handle_of(file), to, nullptr, FILE_BEGIN);
}

bool write_file(File file, const char *data, std::size_t length) {
  win32::end_if_interrupted();
  while (length > 0) {
    DWORD chunk = length > 1u << 30 ? 1u << 30 : static_cast<DWORD>(length), n = 0;
    if (!WriteFile(handle_of(file), data, chunk, &n, nullptr) || n == 0) return false;
    data += n;
    length -= n;
  }
  return true;
}

bool sync_file(File file) {
  return FlushFileBuffers(handle_of(file));
}

// The changes of names are written through as they are made (sync_folder).
void sync_files(const File *files, bool *good, int count, const char (*)[path_size], int,
                bool &folders_good) {
  for (int i = 0; i < count; ++i) good[i] = FlushFileBuffers(handle_of(files[i]));
  folders_good = true;
}

namespace {

// Windows has one permission of the kind: read-only, for a file without any
// write bit.
void set_mode(File file, unsigned mode) {
  HANDLE handle = handle_of(file);
  Wanted *entry = wanted_of(handle);
  DWORD attributes = entry != nullptr ? entry->attributes : attributes_of(handle);
  attributes = (mode & 0222) == 0 ? attributes | FILE_ATTRIBUTE_READONLY
                                  : attributes & ~FILE_ATTRIBUTE_READONLY;
  if (entry != nullptr) {
    entry->attributes = attributes;
    return;
  }
  set_attributes(handle, attributes);
}

} // namespace

bool close_file(File file) {
  HANDLE handle = handle_of(file);
  if (Wanted *entry = wanted_of(handle)) *entry = Wanted{};
  return CloseHandle(handle);
}

// Each commit under way holds a handle of its own and a place in wanted.
int allow_open_files(int wanted) {
  return wanted < commits_at_once ? wanted : commits_at_once;
}

// Windows has no unnamed files: a temporary always has a hidden name.
File create_temp(const char *dir, Temp &temp, bool named, int mode) {
  temp.name[0] = '\0';
  if (!named) return no_file;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[48];
    std::snprintf(name, sizeof name, ".~tmp%lu-%u", GetCurrentProcessId(), temp_number++);
    if (!join(temp.name, dir, name)) break;
    file = open_wide(temp.name, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) {
    temp.name[0] = '\0';
    return no_file;
  }
  want(file, FILE_ATTRIBUTE_ARCHIVE); // as Windows makes a new file
  if (mode >= 0) set_mode(file_of(file), static_cast<unsigned>(mode));
  return file_of(file);
}

// Windows has no unnamed files.
File make_unnamed(const char *, int, int &) {
  return no_file;
}

File take_unnamed(File file, int, Temp &temp, int) {
  temp.name[0] = '\0';
  if (file != no_file) close_file(file);
  return no_file;
}

bool settle_temp(File file, const Temp &temp, const char *path, bool keep) {
  HANDLE handle = handle_of(file);
  Wanted *entry = wanted_of(handle);
  DWORD attributes = entry != nullptr ? entry->attributes : FILE_ATTRIBUTE_ARCHIVE;
  // Read-only last: a read-only file cannot be moved over the network by
  // some servers, and cannot be deleted when the move fails.
  if (keep) keep = set_attributes(handle, attributes & ~FILE_ATTRIBUTE_READONLY);
  if (!close_file(file)) keep = false;
  bool done = keep && move_exclusive(temp.name, path);
  wchar_t wide[wide_path_size];
  if (!done && to_wide(temp.name, wide, wide_path_size)) DeleteFileW(wide);
  if (done && (attributes & FILE_ATTRIBUTE_READONLY) && to_wide(path, wide, wide_path_size))
    SetFileAttributesW(wide, attributes);
  return done;
}

namespace {

// Puts the temporary under path where Windows does not replace path because
// it is open (a list file that names itself): the file is moved aside under
// a hidden name, which goes once it is closed.
bool replace_in_use(const wchar_t *wide_temp, const char *path, const wchar_t *wide_path) {
  const char *slash = std::strrchr(path, '\\');
  std::size_t dir_length = slash != nullptr ? static_cast<std::size_t>(slash - path) + 1 : 0;
  char aside[path_size];
  int length = std::snprintf(aside, sizeof aside, "%.*s.~old%lu-%u", static_cast<int>(dir_length),
                             path, GetCurrentProcessId(), temp_number++);
  wchar_t wide_aside[wide_path_size];
  if (length < 0 || length >= path_size || !to_wide(aside, wide_aside, wide_path_size) ||
      !MoveFileExW(wide_path, wide_aside, MOVEFILE_WRITE_THROUGH))
    return false;
  if (!MoveFileExW(wide_temp, wide_path, MOVEFILE_WRITE_THROUGH)) {
    MoveFileExW(wide_aside, wide_path, MOVEFILE_WRITE_THROUGH);
    return false;
  }
  SetFileAttributesW(wide_aside, FILE_ATTRIBUTE_HIDDEN);
  DeleteFileW(wide_aside);
  return true;
}

} // namespace

bool replace_with_temp(File file, const Temp &temp, const char *path, const FileId &expected) {
  HANDLE handle = handle_of(file);
  Wanted *entry = wanted_of(handle);
  DWORD attributes = entry != nullptr ? entry->attributes : FILE_ATTRIBUTE_ARCHIVE;
  bool keep = set_attributes(handle, attributes & ~FILE_ATTRIBUTE_READONLY);
  if (!close_file(file)) keep = false;
  wchar_t wide_temp[wide_path_size], wide_path[wide_path_size];
  if (!to_wide(temp.name, wide_temp, wide_path_size)) return false;
  if (keep) keep = to_wide(path, wide_path, wide_path_size);
  // The check comes just before the move, which writes the new name through
  // to the disk.
  Status current;
  if (keep) keep = status(path, false, current) == Found::yes && current.id == expected;
  if (keep)
    keep = MoveFileExW(wide_temp, wide_path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ||
           replace_in_use(wide_temp, path, wide_path);
  if (!keep) {
    DeleteFileW(wide_temp);
    return false;
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(wide_path, attributes);
  return true;
}

// Every change of a name here is written through to the disk as it is made.
bool sync_folder(const char *) {
  return true;
}

bool rename_new(const char *from, const char *to) {
  return move_exclusive(from, to);
}

bool link_new(const char *from, const char *to) {
  wchar_t wide_from[wide_path_size], wide_to[wide_path_size];
  return to_wide(from, wide_from, wide_path_size) && to_wide(to, wide_to, wide_path_size) &&
         CreateHardLinkW(wide_to, wide_from, nullptr);
}

bool link_file(File file, const char *from, const char *to) {
  if (!link_new(from, to)) return false;
  // Kept only when it names the open file.
  BY_HANDLE_FILE_INFORMATION open_info, linked_info;
  HANDLE linked = open_wide(to, FILE_READ_ATTRIBUTES, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
  bool same = linked != INVALID_HANDLE_VALUE &&
              GetFileInformationByHandle(handle_of(file), &open_info) &&
              GetFileInformationByHandle(linked, &linked_info) &&
              open_info.dwVolumeSerialNumber == linked_info.dwVolumeSerialNumber &&
              open_info.nFileIndexHigh == linked_info.nFileIndexHigh &&
              open_info.nFileIndexLow == linked_info.nFileIndexLow;
  if (linked != INVALID_HANDLE_VALUE) CloseHandle(linked);
  if (same) return true;
  wchar_t wide[wide_path_size];
  if (to_wide(to, wide, wide_path_size)) DeleteFileW(wide);
  return false;
}

bool remove_entry(const char *path) {
  wchar_t wide[wide_path_size];
  if (!to_wide(path, wide, wide_path_size)) return false;
  DWORD attributes = GetFileAttributesW(wide);
  // A link to a folder is a folder entry of its own on Windows.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return RemoveDirectoryW(wide);
  return DeleteFileW(wide);
}

} // namespace dos::host
