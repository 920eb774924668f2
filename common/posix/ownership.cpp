// Owner, group and extended attributes of a file handed on to its successor.
#include "common/host.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/limits.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace dos::host {
namespace {

// A file this process moved away, by identity, so that a file put in its
// place later never takes another's owner.
struct Moved {
  bool used;
  dev_t device;
  ino_t inode;
  char path[path_size];
  char moved_to[path_size];
};

// swaptxt creates a file's successor right after moving the file away.
constexpr int moved_records = 4;
Moved moved[moved_records];
int next_record = 0;

char attribute_names[XATTR_LIST_MAX];
char attribute_value[XATTR_SIZE_MAX];

// Root may set both; another user only a group of their own, which the host
// checks.
void copy_owner(int to, const struct stat &from) {
  if (fchown(to, from.st_uid, from.st_gid) == 0) return;
  fchown(to, static_cast<uid_t>(-1), from.st_gid);
}

// Every attribute that can be read and set; a list too long for the buffer
// is left alone.
void copy_attributes(int to, int from) {
  ssize_t length = flistxattr(from, attribute_names, sizeof attribute_names);
  for (ssize_t at = 0; at < length;) {
    const char *name = attribute_names + at;
    at += static_cast<ssize_t>(std::strlen(name)) + 1;
    ssize_t size = fgetxattr(from, name, attribute_value, sizeof attribute_value);
    if (size >= 0) fsetxattr(to, name, attribute_value, static_cast<std::size_t>(size), 0);
  }
}

int retry_open_read(const char *path) {
  int fd;
  do fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return fd;
}

} // namespace

void copy_ownership(File to_file, File from_file) {
  int to = static_cast<int>(to_file), from = static_cast<int>(from_file);
  struct stat status;
  if (fstat(from, &status) != 0) return;
  copy_owner(to, status);
  // After the owner: a change of owner may drop attributes such as file
  // capabilities.
  copy_attributes(to, from);
}

void note_moved(const char *path, const char *moved_to) {
  struct stat status;
  std::size_t path_length = std::strlen(path), moved_length = std::strlen(moved_to);
  if (path_length >= path_size || moved_length >= path_size || stat(moved_to, &status) != 0) return;
  Moved &record = moved[next_record];
  next_record = (next_record + 1) % moved_records;
  record.used = true;
  record.device = status.st_dev;
  record.inode = status.st_ino;
  std::memcpy(record.path, path, path_length + 1);
  std::memcpy(record.moved_to, moved_to, moved_length + 1);
}

void take_ownership_of_moved(File to, const char *path) {
  for (int back = 1; back <= moved_records; ++back) {
    Moved &record = moved[(next_record + moved_records - back) % moved_records];
    if (!record.used || std::strcmp(record.path, path) != 0) continue;
    record.used = false;
    int from = retry_open_read(record.moved_to);
    if (from < 0) return;
    struct stat status;
    if (fstat(from, &status) == 0 && status.st_dev == record.device &&
        status.st_ino == record.inode)
      copy_ownership(to, static_cast<File>(from));
    ::close(from);
    return;
  }
}

} // namespace dos::host
