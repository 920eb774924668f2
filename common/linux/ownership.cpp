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
// checks. A file of that owner and group already is left as it is: a change
// of owner is a journaled change of the file, and costs more than asking.
void copy_owner(int to, const struct stat &from) {
  struct stat own;
  if (fstat(to, &own) == 0 && own.st_uid == from.st_uid && own.st_gid == from.st_gid) return;
  if (fchown(to, from.st_uid, from.st_gid) == 0) return;
  fchown(to, static_cast<uid_t>(-1), from.st_gid);
}

// Every attribute that can be read and set; a list too long for the buffer
// is left alone.
void copy_attributes(int to, int from) {
  // Asked for the size first: the host takes a buffer as large as the one
  // offered for the list, and most files have no attributes at all.
  ssize_t needed = flistxattr(from, nullptr, 0);
  if (needed <= 0) return;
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

// Gives to the owner, group and extended attributes of from, whose status
// is from_status.
void copy_from(int to, int from, const struct stat &from_status) {
  copy_owner(to, from_status);
  // After the owner: a change of owner may drop attributes such as file
  // capabilities.
  copy_attributes(to, from);
}

// Whether the file open as fd, whose status it gives, is the one moved away:
// a file put under the moved name since then never lends its owner.
bool is_record(const Moved &record, int fd, struct stat &status) {
  return fstat(fd, &status) == 0 && status.st_dev == record.device && status.st_ino == record.inode;
}

} // namespace

void copy_ownership(File to_file, File from_file) {
  int from = static_cast<int>(from_file);
  struct stat status;
  if (fstat(from, &status) == 0) copy_from(static_cast<int>(to_file), from, status);
}

void note_moved(const char *path, const char *moved_to, const FileId &moved_id) {
  std::size_t path_length = std::strlen(path), moved_length = std::strlen(moved_to);
  if (path_length >= path_size || moved_length >= path_size) return;
  Moved &record = moved[next_record];
  next_record = (next_record + 1) % moved_records;
  record.used = true;
  record.device = static_cast<dev_t>(moved_id.volume);
  record.inode = static_cast<ino_t>(moved_id.number);
  std::memcpy(record.path, path, path_length + 1);
  std::memcpy(record.moved_to, moved_to, moved_length + 1);
}

void take_ownership_of_moved(File to, const char *path, const File *open, int count) {
  for (int back = 1; back <= moved_records; ++back) {
    Moved &record = moved[(next_record + moved_records - back) % moved_records];
    if (!record.used || std::strcmp(record.path, path) != 0) continue;
    record.used = false;
    struct stat status;
    for (int i = 0; i < count; ++i) {
      int fd = static_cast<int>(open[i]);
      if (is_record(record, fd, status)) {
        copy_from(static_cast<int>(to), fd, status);
        return;
      }
    }
    int from = retry_open_read(record.moved_to);
    if (from < 0) return;
    if (is_record(record, from, status)) copy_from(static_cast<int>(to), from, status);
    ::close(from);
    return;
  }
}

} // namespace dos::host
