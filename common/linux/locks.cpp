// Folder locks on a POSIX host: flock on a descriptor of the folder itself,
// so that every spelling of a folder's path meets the same lock.
#include "common/host.h"
#include "common/linux/linux.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

namespace dos::host {
namespace {

// The descriptor that holds the lock, or negative.
int locked_folder = -1;

// How often a lock held by another process is tried again.
constexpr int lock_poll_ms = 50;

} // namespace

FolderLock lock_folder(const char *dir, int wait_ms) {
  unlock_folder();
  int fd = ::open(os_path(dir), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FolderLock::unavailable;
  // Tried again and again rather than waited for: a flock can be held by
  // anyone who can open the folder, so the wait has an end.
  FolderLock outcome = FolderLock::busy;
  for (int waited = 0;; waited += lock_poll_ms) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      locked_folder = fd;
      return FolderLock::taken;
    }
    if (errno == EWOULDBLOCK && waited >= wait_ms) break;
    // A file system without locks refuses at once; an interrupt cuts the
    // pause short (the signals are caught without restart).
    if (errno != EWOULDBLOCK || ::poll(nullptr, 0, lock_poll_ms) != 0) {
      outcome = FolderLock::unavailable;
      break;
    }
  }
  ::close(fd);
  return outcome;
}

void unlock_folder() {
  if (locked_folder < 0) return;
  ::close(locked_folder); // closing the only descriptor releases the lock
  locked_folder = -1;
}

} // namespace dos::host
