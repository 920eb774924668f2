// DOS paths resolved to host paths: the drive handed to the host, each
// component looked up in its host folder by host name or DOS name.
#include "common/dos_paths.h"

#include "common/folder_names.h"

#include <cstring>

namespace dos::layer {
namespace {

// Copies the first length characters of text into out (size bytes); false
// when they do not fit.
bool copy_part(char *out, std::size_t size, const char *text, std::size_t length) {
  // A length equal to size is refused too, since the terminator needs a byte of its own.
  if (length >= size) return false;
  std::memcpy(out, text, length);
  out[length] = '\0';
  return true;
}

} // namespace

const char *last_component(const char *dos_path) {
  const char *rest = after_drive(dos_path);
  // The search starts after the drive, so "C:\A\B" gives "B", "C:FOO" gives "FOO", and a path
  // ending in a backslash gives an empty string.
  const char *slash = std::strrchr(rest, '\\');
  return slash != nullptr ? slash + 1 : rest;
}

host::Found find_name(const char *host_dir, const char *component, char *name) {
  if (!host::is_host_name(component)) return host::Found::no;
  std::memcpy(name, component, std::strlen(component) + 1);
  // These two are answered as they stand, without a look into the folder's listing.
  if (std::strcmp(component, ".") == 0 || std::strcmp(component, "..") == 0)
    return host::Found::yes;
  return find_in_folder(host_dir, component, name);
}

bool lookup(const char *host_dir, const char *component, char *name) {
  return find_name(host_dir, component, name) == host::Found::yes;
}

bool resolve_directory(const char *dos_path, int length, char *host_dir) {
  if (length > max_path) return false;
  const char *at = after_drive(dos_path);
  const char *end = dos_path + length;
  // A length that ends inside the drive would leave at past end; the clamp keeps the length given
  // to memchr from going negative.
  if (at > end) at = end;
  bool absolute = at < end && *at == '\\';
  if (!host::start_folder(dos_path, static_cast<int>(at - dos_path), absolute, host_dir))
    return false;
  if (absolute) ++at;
  // For "C:\A\B\" the passes take "A" and "B"; the last backslash then puts at on end, so no empty
  // component follows it.
  while (at < end) {
    const char *stop = static_cast<const char *>(std::memchr(at, '\\', end - at));
    if (stop == nullptr) stop = end;
    char component[host::name_size];
    char name[host::name_size];
    if (!copy_part(component, sizeof component, at, stop - at)) return false;
    // host_dir grows in place, so each component is looked up in the folder the ones before it led
    // to; after a failure it holds only part of the path.
    if (!lookup(host_dir, component, name) || !host::join(host_dir, host_dir, name)) return false;
    at = stop < end ? stop + 1 : end;
  }
  return true;
}

bool resolve_parent(const char *dos_path, char *host_dir, const char **last) {
  if (std::strlen(dos_path) > static_cast<std::size_t>(max_path)) return false;
  *last = last_component(dos_path);
  if (**last == '\0') return false;
  // The length includes the backslash before the last component: "C:\A\B.TXT" resolves its first 5
  // characters, "C:\A\".
  return resolve_directory(dos_path, static_cast<int>(*last - dos_path), host_dir);
}

host::Found find_place(const char *dos_path, Place &place) {
  const char *last;
  // An unresolved directory says nothing about the entry, so callers such as holder_of must not
  // take it as absent.
  if (!resolve_parent(dos_path, place.dir, &last)) return host::Found::unknown;
  host::Found found = find_name(place.dir, last, place.name);
  // place.path is set only for an entry that was found.
  if (found == host::Found::yes && !host::join(place.path, place.dir, place.name))
    return host::Found::no;
  return found;
}

bool locate(const char *dos_path, Place &place) {
  return find_place(dos_path, place) == host::Found::yes;
}

bool dos_name_of(const char *host_dir, const char *name, DosName dos_name) {
  const Listing *listing = listing_of(host_dir);
  // A folder without a listing gives -1, the same as a name that is not in it.
  int found = listing != nullptr ? find_host_name(*listing, name) : -1;
  if (found < 0) return false;
  dos_name_at(*listing, found, dos_name);
  return true;
}

} // namespace dos::layer
