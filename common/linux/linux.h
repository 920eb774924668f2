// What the Linux files of the services layer share beyond the host
// interface. The folder is named for Linux, not POSIX: besides POSIX calls it
// makes calls that only Linux has (statx, O_TMPFILE files named through
// /proc, renameat2, syncfs, sync_file_range, futex).
#pragma once

#include <cerrno>
#include <cstddef>
#include <unistd.h>

namespace dos::host {

// The path to hand to a POSIX call for a host path: "." for "".
const char *os_path(const char *host_path);

// Writes all of data to fd; false on any failure, a short write included.
// Safe in a signal handler.
inline bool write_all(int fd, const char *data, std::size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

} // namespace dos::host
