// The host interface on Windows. Host paths are full Windows paths in UTF-8
// ("C:\DIR\NAME"); every call takes them as UTF-16 through the wide (W)
// functions, with the \\?\ prefix, so that names outside ASCII and paths past
// MAX_PATH reach the file system as they are. Entries are listed with
// FindFirstFileExW without the volume's own short names, identities come from
// GetFileInformationByHandle (volume serial number and file index), and
// stamps are file times.
#include "common/host.h"
#include "common/win32/win32.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace dos::host {
namespace {

Kind kind_of_attributes(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Kind::folder;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return Kind::link;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return Kind::other;
  return Kind::file;
}

// Entries with the hidden or the system attribute are never found.
bool hidden_by(DWORD attributes) {
  return (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}

Stamp stamp_of(const FILETIME &time) {
  return static_cast<Stamp>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                            time.dwLowDateTime);
}

// Whether the host path has a drive or UNC root ("C:\", "\\server\").
bool is_full(const char *path) {
  return (path[0] != '\0' && path[1] == ':' && path[2] == '\\') ||
         (path[0] == '\\' && path[1] == '\\');
}

// The length of a full host path's root: "C:\" or "\\server\share\".
std::size_t root_length(const char *path) {
  if (path[0] != '\\') return 3;
  const char *share = std::strchr(path + 2, '\\');
  const char *end = share != nullptr ? std::strchr(share + 1, '\\') : nullptr;
  return end != nullptr ? static_cast<std::size_t>(end - path + 1) : std::strlen(path);
}

// Device names that Windows reserves in every folder, with any extension.
bool is_device_name(const char *name) {
  static constexpr const char *devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  std::size_t base = std::strcspn(name, ".");
  auto same = [&](const char *device) {
    return std::strlen(device) == base && _strnicmp(name, device, base) == 0;
  };
  for (const char *device : devices)
    if (same(device)) return true;
  return base == 4 && (_strnicmp(name, "COM", 3) == 0 || _strnicmp(name, "LPT", 3) == 0) &&
         name[3] >= '1' && name[3] <= '9';
}

} // namespace

bool to_wide(const char *host_path, wchar_t *out, int size) {
  // The path in UTF-16 after room for the longest prefix, \\?\UNC\.
  constexpr int prefix = 8;
  if (size <= prefix) return false;
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, host_path, -1, out + prefix,
                              size - prefix);
  if (n <= 0) return false;
  wchar_t *path = out + prefix;
  wchar_t full[wide_path_size];
  if (!is_full(host_path)) { // never made by the layer, but taken from the current folder
    DWORD length = GetFullPathNameW(path[0] != L'\0' ? path : L".", wide_path_size, full, nullptr);
    if (length == 0 || length >= static_cast<DWORD>(size - prefix)) return false;
    path = full;
  }
  const wchar_t *lead = L"\\\\?\\";
  if (path[0] == L'\\' && path[1] == L'\\') {
    lead = L"\\\\?\\UNC";
    ++path; // keeps one backslash of the two
  }
  std::size_t lead_length = std::wcslen(lead), rest = std::wcslen(path);
  if (lead_length + rest + 1 > static_cast<std::size_t>(size)) return false;
  std::memmove(out + lead_length, path, (rest + 1) * sizeof(wchar_t));
  std::memcpy(out, lead, lead_length * sizeof(wchar_t));
  return true;
}

bool from_wide(const wchar_t *wide, char *out, int size) {
  int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, size, nullptr, nullptr);
  return n > 0;
}

namespace {

HANDLE open_wide_entry(const wchar_t *wide, bool follow_links) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return CreateFileW(wide, FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     flags, nullptr);
}

} // namespace

HANDLE open_entry(const char *path, bool follow_links) {
  wchar_t wide[wide_path_size];
  if (!to_wide(path, wide, wide_path_size)) return INVALID_HANDLE_VALUE;
  return open_wide_entry(wide, follow_links);
}

// A relative DOS path starts from the drive's current folder, as cmd.exe
// keeps one for every drive; an absolute one from the drive's root. Without
// a drive, the current drive.
bool start_folder(const char *drive, int drive_length, bool absolute, char *out) {
  wchar_t here[wide_path_size];
  wchar_t name[3] = {drive_length == 2 ? static_cast<wchar_t>(drive[0]) : L'.',
                     drive_length == 2 ? L':' : L'\0', L'\0'};
  DWORD length = GetFullPathNameW(name, wide_path_size, here, nullptr);
  if (length == 0 || length >= wide_path_size || !from_wide(here, out, path_size)) return false;
  if (absolute) out[root_length(out)] = '\0';
  DWORD attributes = GetFileAttributesW(here);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// "." and ".." are taken away here, as Windows itself does, since paths with
// the \\?\ prefix are handed over without such a step.
bool join(char *out, const char *dir, const char *name) {
  std::size_t dir_length = std::strlen(dir);
  if (std::strcmp(name, ".") == 0) {
    std::memmove(out, dir, dir_length + 1);
    return true;
  }
  if (std::strcmp(name, "..") == 0) {
    std::size_t root = is_full(dir) ? root_length(dir) : 0;
    std::size_t end = dir_length;
    while (end > root && dir[end - 1] != '\\') --end;
    if (end > root) --end; // the backslash before the last component
    std::memmove(out, dir, end);
    out[end] = '\0';
    return true;
  }
  std::size_t name_length = std::strlen(name);
  bool slash = dir_length > 0 && dir[dir_length - 1] != '\\';
  std::size_t length = dir_length + (slash ? 1 : 0) + name_length;
  if (length > static_cast<std::size_t>(max_path)) return false;
  std::memmove(out, dir, dir_length);
  if (slash) out[dir_length++] = '\\';
  std::memcpy(out + dir_length, name, name_length + 1);
  return true;
}

bool finds_exact_names() {
  return false;
}

// A Windows name: no separator, wildcard or other character that Windows
// refuses, no control character, not ending in a dot or a blank (which
// Windows would drop), and not a device name.
bool is_host_name(const char *text) {
  std::size_t length = std::strlen(text);
  if (length == 0 || length >= static_cast<std::size_t>(name_size)) return false;
  if (std::strcmp(text, ".") == 0 || std::strcmp(text, "..") == 0) return true;
  for (const char *c = text; *c != '\0'; ++c)
    if (static_cast<unsigned char>(*c) < 0x20 || std::strchr("\\/:*?\"<>|", *c) != nullptr)
      return false;
  return text[length - 1] != '.' && text[length - 1] != ' ' && !is_device_name(text);
}

Found status(const char *path, bool follow_links, Status &out) {
  win32::end_if_interrupted();
  wchar_t wide[wide_path_size];
  if (!to_wide(path, wide, wide_path_size)) return Found::unknown;
  HANDLE entry = open_wide_entry(wide, follow_links);
  if (entry == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                   error == ERROR_INVALID_NAME
               ? Found::no
               : Found::unknown;
  }
  BY_HANDLE_FILE_INFORMATION info;
  bool known = GetFileInformationByHandle(entry, &info);
  CloseHandle(entry);
  if (!known) return Found::unknown;
  DWORD attributes = info.dwFileAttributes;
  out.kind = kind_of_attributes(attributes);
  out.read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  out.hidden = hidden_by(attributes);
  out.own = true;
  out.mode = out.read_only ? 0444 : 0666;
  // NTFS's file index holds a sequence number that tells apart files reusing
  // an index: no generation is needed. (Wine makes the index of the inode,
  // and its creation time of the inode's change time, which every change
  // moves: it cannot serve either.)
  out.id = FileId{info.dwVolumeSerialNumber,
                  (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, 0};
  out.changed = stamp_of(info.ftLastWriteTime);
  return Found::yes;
}

Stamp stamp_clock() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return stamp_of(now);
}

// TerminateProcess, not ExitProcess: the other threads are not left to run
// into a process that is ending, nor is the exit held up by a lock that one of
// them held when it was stopped.
void end_at_once(int status) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  std::_Exit(status);
}

bool list_folder(const char *dir, EntrySink sink, void *context) {
  char pattern[path_size];
  wchar_t wide[wide_path_size];
  if (!join(pattern, dir, "*") || !to_wide(pattern, wide, wide_path_size)) return false;
  WIN32_FIND_DATAW found;
  // FindExInfoBasic: without the volume's short names, which the layer
  // never uses.
  HANDLE search = FindFirstFileExW(wide, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  bool good = true;
  char name[name_size * 3];
  do {
    if (std::wcscmp(found.cFileName, L".") == 0 || std::wcscmp(found.cFileName, L"..") == 0)
      continue;
    if (!from_wide(found.cFileName, name, sizeof name)) continue;
    good = sink(context, Entry{name, kind_of_attributes(found.dwFileAttributes),
                               hidden_by(found.dwFileAttributes)});
  } while (good && FindNextFileW(search, &found));
  if (good && GetLastError() != ERROR_NO_MORE_FILES) good = false;
  FindClose(search);
  return good;
}

} // namespace dos::host

namespace dos {

Shell user_shell() {
  return Shell::cmd;
}

} // namespace dos
