// The attributes of a file handed on to its successor: the new text of a file
// renamed away, and a file restored from its backup. Windows has no owner or
// group to hand on that a process may set; its attributes are what is kept.
#include "common/win32/win32.h"

#include <cstdio>
#include <cstring>

namespace dos::host {

namespace {

// The file this process last moved away, so that the file put in its place
// takes its attributes; swaptxt creates a file's successor right after
// moving the file away.
struct Moved {
  char path[path_size];
  char moved_to[path_size];
};
Moved moved = {};

// Gives the new file open as to the attributes of the file it takes the place
// of: all of them but read-only (its own mode decides that), and none that
// only the file system sets.
void hand_on(File to, DWORD attributes) {
  constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                         FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE;
  DWORD *wanted = wanted_attributes(reinterpret_cast<HANDLE>(to));
  if (wanted != nullptr) *wanted = (attributes & kept) | (*wanted & FILE_ATTRIBUTE_READONLY);
}

} // namespace

void copy_ownership(File to, File from) {
  hand_on(to, attributes_of(reinterpret_cast<HANDLE>(from)));
}

void note_moved(const char *path, const char *moved_to, const FileId &) {
  std::snprintf(moved.path, sizeof moved.path, "%s", path);
  std::snprintf(moved.moved_to, sizeof moved.moved_to, "%s", moved_to);
}

void take_ownership_of_moved(File to, const char *path, const File *, int) {
  if (moved.path[0] == '\0' || _stricmp(moved.path, path) != 0) return;
  HANDLE from = open_entry(moved.moved_to, false);
  if (from == INVALID_HANDLE_VALUE) return;
  hand_on(to, attributes_of(from));
  CloseHandle(from);
}

} // namespace dos::host
