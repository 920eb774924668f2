// Folder locks on a POSIX host: flock on a descriptor of the folder itself,
// so that every spelling of a folder's path meets the same lock.
#include "common/host.h"
#include "common/linux/linux.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace dos::host {
namespace {

// The descriptor that holds the lock, or negative.
int locked_folder = -1;

} // namespace

bool lock_folder(const char *dir) {
  unlock_folder();
  int fd = ::open(os_path(dir), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // An interrupt makes the wait return (the signals are caught without
  // restart); a file system without locks refuses at once.
  if (::flock(fd, LOCK_EX) != 0) {
    ::close(fd);
    return false;
  }
  locked_folder = fd;
  return true;
}

void unlock_folder() {
  if (locked_folder < 0) return;
  ::close(locked_folder); // closing the only descriptor releases the lock
  locked_folder = -1;
}

} // namespace dos::host
