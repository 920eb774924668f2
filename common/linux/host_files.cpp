// The file calls of the host interface on POSIX: descriptors, and new files
// made as O_TMPFILE files named by a link that never replaces.
#include "common/host.h"
#include "common/linux/linux.h"
#include "common/tuning.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace dos::host {
namespace {

unsigned temp_number = 0;

// The process's id, for the names of its temporaries, asked once at start
// (a static within a function would need the C++ runtime's guard).
const long pid_at_start = static_cast<long>(getpid());
long process_id() {
  return pid_at_start;
}

// An open that waits (a FIFO without a writer) fails after an interrupt.
int retry_open(const char *path, int flags, mode_t mode) {
  int fd;
  do fd = ::open(path, flags | O_CLOEXEC | O_NOCTTY, mode);
  while (fd < 0 && errno == EINTR && !interrupted());
  return fd;
}

File file_of(int fd) {
  return fd < 0 ? no_file : static_cast<File>(fd);
}

int fd_of(File file) {
  return static_cast<int>(file);
}

// Moves from to to unless to names an entry; nothing is ever replaced.
bool move_exclusive(const char *from, const char *to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  // File systems without that flag: a hard link fails just as well when the
  // name is taken.
  if (::link(from, to) == 0) {
    if (::unlink(from) == 0) return true;
    ::unlink(to);
    return false;
  }
  if (errno != EPERM && errno != ENOTSUP) return false;
  struct stat status;
  if (lstat(to, &status) == 0 || errno != ENOENT) return false;
  return ::rename(from, to) == 0;
}

// Whether an unnamed file can be given a name: through its descriptor in
// /proc, which linkat follows. Asked once, on the main thread.
int unnamed_files = -1;
bool can_name_unnamed() {
  if (unnamed_files < 0) unnamed_files = ::access("/proc/self/fd", X_OK) == 0 ? 1 : 0;
  return unnamed_files == 1;
}

// The process's umask, read once on the main thread; nothing of this
// program changes it.
int umask_bits = -1;
mode_t process_umask() {
  if (umask_bits < 0) {
    mode_t bits = ::umask(0);
    ::umask(bits);
    umask_bits = static_cast<int>(bits);
  }
  return static_cast<mode_t>(umask_bits);
}

// Gives the unnamed temporary open as fd its first name.
bool name_unnamed(int fd, const char *path) {
  char link[40];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, link, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0;
}

// Grows the process's table of descriptors at once to hold the number
// highest: while another thread runs, each growth of it waits until every
// processor has passed a quiescent state, some milliseconds each time.
void grow_descriptor_table(int highest) {
  int probe = retry_open("/", O_PATH, 0);
  if (probe < 0) return;
  int high = fcntl(probe, F_DUPFD_CLOEXEC, highest);
  if (high >= 0) ::close(high);
  ::close(probe);
}

} // namespace

File open_reading(const char *path, long long &size) {
  // Not blocking, so that a FIFO without a writer cannot hang the open; and
  // only a regular file, so that one put in a found file's place (a FIFO, a
  // link to a device) can neither hang the read nor feed it without end.
  int fd = retry_open(os_path(path), O_RDONLY | O_NONBLOCK, 0);
  if (fd < 0) return no_file;
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return no_file;
  }
  size = static_cast<long long>(status.st_size);
  if (status.st_size > layer::sequential_size) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return file_of(fd);
}

File open_list(const char *path, bool append, long long &size) {
  const char *at = os_path(path);
  struct stat link;
  if (::lstat(at, &link) != 0) return no_file;
  const bool followed = S_ISLNK(link.st_mode);
  if (followed ? link.st_uid != ::geteuid() : !S_ISREG(link.st_mode)) return no_file;
  const int flags = (append ? O_WRONLY | O_APPEND : O_RDONLY) | O_NONBLOCK;
  int fd = retry_open(at, followed ? flags : flags | O_NOFOLLOW, 0);
  if (fd < 0) return no_file;
  // What was opened is a regular file and, for a link, what the same link
  // leads to now: another user who swapped links meanwhile gets nothing.
  struct stat opened, now, link_now;
  bool good = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
  if (good && followed)
    good = ::stat(at, &now) == 0 && now.st_dev == opened.st_dev && now.st_ino == opened.st_ino &&
           ::lstat(at, &link_now) == 0 && link_now.st_dev == link.st_dev &&
           link_now.st_ino == link.st_ino && link_now.st_uid == link.st_uid;
  if (good) good = fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
  if (!good) {
    ::close(fd);
    return no_file;
  }
  size = static_cast<long long>(opened.st_size);
  return file_of(fd);
}

File create_appending(const char *path, int mode) {
  mode_t bits = mode >= 0 ? static_cast<mode_t>(mode) : 0666;
  int fd = retry_open(os_path(path), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW, bits);
  // The bits as asked, whatever the umask takes away.
  if (fd >= 0 && mode >= 0) fchmod(fd, bits);
  return file_of(fd);
}

bool can_open_files(int count) {
  int held[8];
  int n = 0;
  for (; n < count && n < 8; ++n) {
    held[n] = n == 0 ? retry_open("/", O_PATH, 0) : fcntl(held[0], F_DUPFD_CLOEXEC, 0);
    if (held[n] < 0) break;
  }
  const bool enough = n == count;
  while (n > 0) ::close(held[--n]);
  return enough;
}

int allow_open_files(int wanted) {
  // The layer's handles, the standard streams and the program's own.
  constexpr rlim_t others = 64;
  const rlim_t need = static_cast<rlim_t>(wanted) + others;
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < need) {
    struct rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? need : std::min(need, limit.rlim_max);
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  int allowed = wanted;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < need)
    allowed = limit.rlim_cur > others ? static_cast<int>(limit.rlim_cur - others) : 1;
  grow_descriptor_table(static_cast<int>(limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < need
                                             ? limit.rlim_cur
                                             : need) -
                        1);
  return allowed;
}

long read_file(File file, char *buffer, std::size_t size) {
  ssize_t n;
  // Only a read that waits (a pipe, a terminal) is cut short by a signal:
  // after an interrupt it fails, so that the run can end.
  do n = ::read(fd_of(file), buffer, size);
  while (n < 0 && errno == EINTR && !interrupted());
  return static_cast<long>(n);
}

bool identity(File file, FileId &id) {
  struct statx s;
  if (statx(fd_of(file), "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &s) != 0) return false;
  const bool born = (s.stx_mask & STATX_BTIME) != 0;
  id = FileId{makedev(s.stx_dev_major, s.stx_dev_minor), s.stx_ino,
              born ? static_cast<std::uint64_t>(s.stx_btime.tv_sec) * 1000000000 +
                         static_cast<std::uint64_t>(s.stx_btime.tv_nsec)
                   : 0};
  return true;
}

bool seek_file(File file, long long offset) {
  return lseek(fd_of(file), static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

bool write_file(File file, const char *data, std::size_t length) {
  return write_all(fd_of(file), data, length);
}

bool sync_file(File file) {
  return ::fsync(fd_of(file)) == 0;
}

namespace {

// Whether one syncfs of the file system that holds fd writes every file of
// it durably, data and names: so on the local journaling file systems. A
// network or FUSE file system may not pass it on to its server, and
// overlayfs and tmpfs are synced file by file (on tmpfs that costs nothing).
bool syncs_whole_volume(int fd) {
  struct statfs volume;
  if (fstatfs(fd, &volume) != 0) return false;
  switch (static_cast<unsigned long>(volume.f_type)) {
  case EXT4_SUPER_MAGIC: // ext2, ext3 and ext4 alike
  case XFS_SUPER_MAGIC:
  case BTRFS_SUPER_MAGIC:
  case F2FS_SUPER_MAGIC: return true;
  default: return false;
  }
}

} // namespace

namespace {

// The file systems of one round of syncs, each synced once where one syncfs
// writes it whole.
struct Volumes {
  static constexpr int most = 64;
  dev_t devices[most];
  bool good[most], whole[most];
  int count = 0;

  // The volume of fd (of status), synced by syncfs now where it is written
  // whole and has not been this round; negative when there is no room.
  int of(int fd, const struct stat &status) {
    int d = 0;
    while (d < count && devices[d] != status.st_dev) ++d;
    if (d < count) return d;
    if (count == most) return -1;
    devices[d] = status.st_dev;
    whole[d] = syncs_whole_volume(fd);
    good[d] = !whole[d] || ::syncfs(fd) == 0;
    ++count;
    return d;
  }
};

// Whether what was written to fd is on the disk: by the syncfs of its
// volume, asked for its own write-back errors, which syncfs reports only for
// the file system as a whole; else by its own sync.
bool sync_one(Volumes &volumes, int fd, bool may_share) {
  struct stat status;
  if (fstat(fd, &status) != 0) return false;
  int d = may_share ? volumes.of(fd, status) : -1;
  if (d < 0 || !volumes.whole[d]) return ::fsync(fd) == 0;
  return volumes.good[d] && (S_ISDIR(status.st_mode) ||
                             sync_file_range(fd, 0, 0,
                                             SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                                 SYNC_FILE_RANGE_WAIT_AFTER) == 0);
}

} // namespace

// One syncfs for each file system of the round that it writes whole: a
// single journal commit where an fsync of each file would make one per file,
// and it makes the names given before it durable too. Every other file and
// folder is synced alone. A lone file and its folder are synced alone.
void sync_files(const File *files, bool *good, int count, const char (*folders)[path_size],
                int folder_count, bool &folders_good) {
  Volumes volumes;
  bool share = count + folder_count > 2;
  for (int i = 0; i < count; ++i) good[i] = sync_one(volumes, fd_of(files[i]), share);
  folders_good = true;
  for (int i = 0; i < folder_count; ++i) {
    int fd = retry_open(os_path(folders[i]), O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0 || !sync_one(volumes, fd, share)) folders_good = false;
    if (fd >= 0) ::close(fd);
  }
}

bool close_file(File file) {
  return ::close(fd_of(file)) == 0;
}

File create_temp(const char *dir, Temp &temp, bool named, int mode) {
  temp.name[0] = '\0';
  mode_t bits = mode >= 0 ? static_cast<mode_t>(mode) : 0666;
  int fd = -1;
  if (!named) {
    if (can_name_unnamed()) fd = retry_open(os_path(dir), O_WRONLY | O_TMPFILE, bits);
  } else {
    for (int attempt = 0; attempt < 100; ++attempt) {
      char name[48];
      std::snprintf(name, sizeof name, ".~tmp%ld-%u", process_id(), temp_number++);
      if (!join(temp.name, dir, name)) break;
      fd = retry_open(temp.name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, bits);
      if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd < 0) temp.name[0] = '\0';
  }
  // The bits as asked, whatever the umask takes away.
  if (fd >= 0 && mode >= 0 && (bits & process_umask()) != 0) fchmod(fd, bits);
  return file_of(fd);
}

File make_unnamed(const char *dir, int mode, int &made_mode) {
  // The main thread asked whether unnamed files can be named before any
  // was made ahead.
  if (!can_name_unnamed()) return no_file;
  int fd = retry_open(os_path(dir), O_WRONLY | O_TMPFILE, static_cast<mode_t>(mode));
  struct stat status;
  made_mode = fd >= 0 && fstat(fd, &status) == 0 ? static_cast<int>(status.st_mode & 07777) : -1;
  return file_of(fd);
}

File take_unnamed(File file, int made_mode, Temp &temp, int mode) {
  temp.name[0] = '\0';
  if (file == no_file) return no_file;
  // The bits as asked, whatever the umask or the folder took away.
  if (made_mode == mode || fchmod(fd_of(file), static_cast<mode_t>(mode)) == 0) return file;
  ::close(fd_of(file));
  return no_file;
}

bool settle_temp(File file, const Temp &temp, const char *path, bool keep) {
  int fd = fd_of(file);
  if (temp.name[0] == '\0') {
    bool done = keep && name_unnamed(fd, path);
    ::close(fd); // an unnamed one goes with its descriptor
    return done;
  }
  if (::close(fd) != 0) keep = false;
  bool done = keep && move_exclusive(temp.name, path);
  if (!done) ::unlink(temp.name);
  return done;
}

namespace {

// Gives the file open as fd, written and synced, a hidden name beside path,
// in hidden: its own when it has one already, else a new one made by a link
// that never replaces.
bool hidden_name_for(int fd, const Temp &temp, const char *path, char *hidden) {
  if (temp.name[0] != '\0') {
    std::memcpy(hidden, temp.name, std::strlen(temp.name) + 1);
    return true;
  }
  const char *slash = std::strrchr(path, '/');
  std::size_t dir_length = slash != nullptr ? static_cast<std::size_t>(slash - path) + 1 : 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[48];
    int length = std::snprintf(name, sizeof name, ".~tmp%ld-%u", process_id(), temp_number++);
    if (dir_length + static_cast<std::size_t>(length) >= path_size) return false;
    std::memcpy(hidden, path, dir_length);
    std::memcpy(hidden + dir_length, name, static_cast<std::size_t>(length) + 1);
    if (name_unnamed(fd, hidden)) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// Whether the entry at path (a link as itself) is the file expected.
bool names_file(const char *path, const FileId &expected) {
  Status status;
  return host::status(path, false, status) == Found::yes && status.id == expected;
}

} // namespace

bool replace_with_temp(File file, const Temp &temp, const char *path, const FileId &expected) {
  int fd = fd_of(file);
  char hidden[path_size];
  bool named = hidden_name_for(fd, temp, path, hidden);
  bool closed = ::close(fd) == 0;
  if (!named) return false;
  bool done = false;
  if (closed && renameat2(AT_FDCWD, hidden, AT_FDCWD, path, RENAME_EXCHANGE) == 0) {
    // What came out must be the file expected; anything else that took its
    // place meanwhile goes back under its name.
    done = names_file(hidden, expected);
    if (!done) renameat2(AT_FDCWD, hidden, AT_FDCWD, path, RENAME_EXCHANGE);
  } else if (closed && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
    // Without an exchange the check comes just before the rename.
    done = names_file(path, expected) && ::rename(hidden, path) == 0;
    if (done) return true;
  }
  ::unlink(hidden);
  return done;
}

bool sync_folder(const char *dir) {
  int fd = retry_open(os_path(dir), O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return false;
  bool good = ::fsync(fd) == 0;
  ::close(fd);
  return good;
}

bool rename_new(const char *from, const char *to) {
  return move_exclusive(from, to);
}

bool link_new(const char *from, const char *to) {
  return ::link(from, to) == 0;
}

bool link_file(File file, const char *from, const char *to) {
  int fd = fd_of(file);
  if (can_name_unnamed()) return name_unnamed(fd, to);
  // Without /proc the link is made by name, and kept only when it names the
  // open file.
  if (::link(from, to) != 0) return false;
  struct stat open_status, linked;
  if (fstat(fd, &open_status) == 0 && lstat(to, &linked) == 0 &&
      open_status.st_dev == linked.st_dev && open_status.st_ino == linked.st_ino)
    return true;
  ::unlink(to);
  return false;
}

bool remove_entry(const char *path) {
  return ::unlink(path) == 0;
}

} // namespace dos::host
