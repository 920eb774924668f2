// DOS paths resolved to host paths: the drive dropped, each component looked
// up in its host directory by host name or DOS name.
#include "common/posix/host.h"

#include <cerrno>
#include <cstring>

namespace dos::host {
namespace {

// Copies the first length characters of text into out (size bytes); false
// when they do not fit.
bool copy_part(char *out, std::size_t size, const char *text, std::size_t length) {
  if (length >= size) return false;
  std::memcpy(out, text, length);
  out[length] = '\0';
  return true;
}

// Where the path proper begins: after the drive, if any.
const char *after_drive(const char *dos_path) {
  return dos_path[0] != '\0' && dos_path[1] == ':' ? dos_path + 2 : dos_path;
}

// The last backslash of a DOS path after its drive, or null.
const char *last_backslash(const char *dos_path) {
  return std::strrchr(after_drive(dos_path), '\\');
}

} // namespace

const char *os_path(const char *host_path) {
  return host_path[0] == '\0' ? "." : host_path;
}

bool join(char *out, const char *dir, const char *name) {
  std::size_t dir_length = std::strlen(dir);
  std::size_t name_length = std::strlen(name);
  bool slash = dir_length > 0 && dir[dir_length - 1] != '/';
  std::size_t length = dir_length + (slash ? 1 : 0) + name_length;
  if (length > static_cast<std::size_t>(max_path)) return false;
  std::memmove(out, dir, dir_length);
  if (slash) out[dir_length++] = '/';
  std::memcpy(out + dir_length, name, name_length + 1);
  return true;
}

bool lookup(const char *host_dir, const char *component, char *name) {
  std::size_t length = std::strlen(component);
  if (length == 0 || length >= name_size || std::strchr(component, '/') != nullptr) return false;
  std::memcpy(name, component, length + 1);
  if (std::strcmp(component, ".") == 0 || std::strcmp(component, "..") == 0) return true;
  // A valid listing answers at once; without one, an exact host name is
  // tried before the directory is read.
  const Listing *listing = cached_listing(host_dir);
  if (listing == nullptr) {
    char path[path_size];
    struct stat status;
    if (!join(path, host_dir, component)) return false;
    if (lstat(path, &status) == 0) return true;
    if (errno != ENOENT) return false;
    listing = listing_of(host_dir, false);
  }
  int found = listing != nullptr ? find_entry(*listing, component) : -1;
  if (found < 0) return false;
  std::memcpy(name, listing->names[found], std::strlen(listing->names[found]) + 1);
  return true;
}

bool resolve_directory(const char *dos_path, int length, char *host_dir) {
  if (length > max_path) return false;
  const char *at = after_drive(dos_path);
  const char *end = dos_path + length;
  if (at > end) at = end;
  host_dir[0] = '\0';
  if (at < end && *at == '\\') {
    std::strcpy(host_dir, "/");
    ++at;
  }
  while (at < end) {
    const char *stop = static_cast<const char *>(std::memchr(at, '\\', end - at));
    if (stop == nullptr) stop = end;
    char component[name_size];
    char name[name_size];
    if (!copy_part(component, sizeof component, at, stop - at)) return false;
    if (!lookup(host_dir, component, name) || !join(host_dir, host_dir, name)) return false;
    at = stop < end ? stop + 1 : end;
  }
  return true;
}

bool resolve_parent(const char *dos_path, char *host_dir, const char **last) {
  if (std::strlen(dos_path) > static_cast<std::size_t>(max_path)) return false;
  const char *slash = last_backslash(dos_path);
  *last = slash != nullptr ? slash + 1 : after_drive(dos_path);
  if (**last == '\0') return false;
  return resolve_directory(dos_path, static_cast<int>(*last - dos_path), host_dir);
}

bool locate(const char *dos_path, Place &place) {
  const char *last;
  return resolve_parent(dos_path, place.dir, &last) && lookup(place.dir, last, place.name) &&
         join(place.path, place.dir, place.name);
}

bool dos_name_of(const char *host_dir, const char *name, DosName dos_name) {
  const Listing *listing = listing_of(host_dir, false);
  int found = listing != nullptr ? find_host_name(*listing, name) : -1;
  if (found < 0) return false;
  std::memcpy(dos_name, listing->dos_names[found], dos_name_size);
  return true;
}

} // namespace dos::host
