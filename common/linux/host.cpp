// The host interface on POSIX: one file system from "/", entries listed by
// readdir, identities from statx (device, inode and birth time).
#include "common/host.h"
#include "common/linux/linux.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>

namespace dos::host {
namespace {

// The user the process runs as, asked once at start.
const uid_t effective_uid = geteuid();

Kind kind_of_mode(unsigned mode) {
  if (S_ISREG(mode)) return Kind::file;
  if (S_ISDIR(mode)) return Kind::folder;
  if (S_ISLNK(mode)) return Kind::link;
  return Kind::other;
}

// Some file systems leave d_type unset. DT_UNKNOWN is kept apart from other, so a caller can tell
// a kind not given from one that is neither file, folder nor link.
Kind kind_of_type(unsigned char type) {
  switch (type) {
  case DT_REG: return Kind::file;
  case DT_DIR: return Kind::folder;
  case DT_LNK: return Kind::link;
  case DT_UNKNOWN: return Kind::unknown;
  default: return Kind::other;
  }
}

Stamp stamp_of(const struct statx_timestamp &time) {
  return static_cast<Stamp>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// Names that begin with a dot are hidden.
bool is_hidden_name(const char *path) {
  // Only the last part of the path counts: "/a/.b" is hidden, "/a/.b/c" is not.
  const char *slash = std::strrchr(path, '/');
  return (slash != nullptr ? slash[1] : path[0]) == '.';
}

} // namespace

const char *os_path(const char *host_path) {
  return host_path[0] == '\0' ? "." : host_path;
}

// Every drive names the one file system.
bool start_folder(const char *, int, bool absolute, char *out) {
  // A relative start stays empty: join puts no slash after an empty dir, and os_path turns it into
  // "." for the calls.
  std::strcpy(out, absolute ? "/" : "");
  return true;
}

// The length leaves out the final null, so out needs max_path + 1 bytes; when it is too long, out
// is left untouched. "/a" and "b" give 2 + 1 + 1 = 4, "/" and "b" give 2.
bool join(char *out, const char *dir, const char *name) {
  std::size_t dir_length = std::strlen(dir);
  std::size_t name_length = std::strlen(name);
  bool slash = dir_length > 0 && dir[dir_length - 1] != '/';
  std::size_t length = dir_length + (slash ? 1 : 0) + name_length;
  if (length > static_cast<std::size_t>(max_path)) return false;
  // memmove, because out may be dir itself; name must not overlap out.
  std::memmove(out, dir, dir_length);
  if (slash) out[dir_length++] = '/';
  std::memcpy(out + dir_length, name, name_length + 1);
  return true;
}

bool finds_exact_names() {
  return true;
}

bool is_host_name(const char *text) {
  std::size_t length = std::strlen(text);
  return length > 0 && length < static_cast<std::size_t>(name_size) &&
         std::strchr(text, '/') == nullptr;
}

Found status(const char *path, bool follow_links, Status &out) {
  struct statx s;
  int flags = follow_links ? 0 : AT_SYMLINK_NOFOLLOW;
  // Only these two errors prove that nothing is there; others, such as a folder that may not be
  // searched, leave it unknown. Unless the result is yes, out is not filled.
  if (statx(AT_FDCWD, os_path(path), flags, STATX_BASIC_STATS | STATX_BTIME, &s) != 0)
    return errno == ENOENT || errno == ENOTDIR ? Found::no : Found::unknown;
  bool born = (s.stx_mask & STATX_BTIME) != 0;
  out.kind = kind_of_mode(s.stx_mode);
  out.mode = s.stx_mode & 07777;
  out.read_only = (s.stx_mode & S_IWUSR) == 0;
  out.hidden = is_hidden_name(path);
  out.own = s.stx_uid == effective_uid;
  // The birth time tells a new file from a deleted one whose inode number it reuses. identity()
  // must build the same value, as replace_with_temp compares ids for equality.
  out.id = FileId{makedev(s.stx_dev_major, s.stx_dev_minor), s.stx_ino,
                  born ? static_cast<std::uint64_t>(stamp_of(s.stx_btime)) : 0};
  out.changed = stamp_of(s.stx_mtime);
  return Found::yes;
}

Stamp stamp_clock() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return static_cast<Stamp>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void end_at_once(int status) {
  _exit(status);
}

bool list_folder(const char *dir, EntrySink sink, void *context) {
  DIR *stream = opendir(os_path(dir));
  if (stream == nullptr) return false;
  bool good = true;
  while (good) {
    // readdir returns null both at the end and on failure, and only errno tells them apart; the
    // sink may have changed it since the last round.
    errno = 0;
    dirent *entry = readdir(stream);
    if (entry == nullptr) {
      good = errno == 0;
      break;
    }
    const char *name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    good = sink(context, Entry{name, kind_of_type(entry->d_type), name[0] == '.'});
  }
  closedir(stream);
  return good;
}

} // namespace dos::host

namespace dos {

Shell user_shell() {
  return Shell::posix;
}

} // namespace dos
