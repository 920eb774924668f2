// Listings of host directories with the DOS names of their entries, kept in a
// small cache, and DOS paths resolved to host paths through them.
#include "common/posix/host.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <time.h>

namespace dos::host {
namespace {

// A file step resolves names in the directory of its FileSpec and in the
// directories above it, so a few listings are enough.
constexpr int cached_listings = 4;

struct Cached {
  Listing listing;
  bool filled;
  // The directory's time stamp predates the reading, so that any later
  // change shows as a new time stamp.
  bool trusted;
  // This process changed the directory: the listing must be read again, and
  // the time stamp that moved last is this process's own.
  bool changed_here;
  unsigned long used; // when it was last used, for replacing the oldest
};

Cached cache[cached_listings];
unsigned long use_clock = 0;

void clear(Listing &listing) {
  std::free(listing.names);
  std::free(listing.dos_names);
  std::free(listing.by_folded);
  std::free(listing.pool);
  listing = Listing{};
}

// Makes room for one more name of length characters; false when memory runs
// out.
bool make_room(Listing &listing, std::size_t length, std::size_t &pool_capacity,
               std::size_t pool_size, int &capacity) {
  if (pool_size + length + 2 > pool_capacity) {
    std::size_t grown = pool_capacity * 2 + length + 4096;
    char *pool = static_cast<char *>(std::realloc(listing.pool, grown));
    if (pool == nullptr) return false;
    listing.pool = pool;
    pool_capacity = grown;
  }
  if (listing.count == capacity) {
    int grown = capacity * 2 + 64;
    auto *names = static_cast<const char **>(
        std::realloc(listing.names, sizeof(const char *) * static_cast<std::size_t>(grown)));
    if (names == nullptr) return false;
    listing.names = names;
    capacity = grown;
  }
  return true;
}

// Reads the names of dir into the pool, each after its d_type byte. While the
// pool may still move, names holds offsets into it.
bool read_names(const char *dir, Listing &listing) {
  DIR *stream = opendir(os_path(dir));
  if (stream == nullptr) return false;
  std::size_t pool_size = 0, pool_capacity = 0;
  int capacity = 0;
  bool good = true;
  errno = 0;
  while (dirent *entry = readdir(stream)) {
    const char *name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    std::size_t length = std::strlen(name);
    good = make_room(listing, length, pool_capacity, pool_size, capacity);
    if (!good) break;
    listing.pool[pool_size] = static_cast<char>(entry->d_type);
    std::memcpy(listing.pool + pool_size + 1, name, length + 1);
    listing.names[listing.count++] = reinterpret_cast<const char *>(pool_size + 1);
    pool_size += length + 2;
  }
  if (errno != 0) good = false;
  closedir(stream);
  for (int i = 0; i < listing.count; ++i)
    listing.names[i] = listing.pool + reinterpret_cast<std::size_t>(listing.names[i]);
  return good;
}

// Sorts the names and gives them their DOS names and both indices.
bool index_names(Listing &listing) {
  const int n = listing.count;
  std::sort(listing.names, listing.names + n,
            [](const char *a, const char *b) { return std::strcmp(a, b) < 0; });
  listing.dos_names = static_cast<DosName *>(std::malloc(sizeof(DosName) * (n + 1u)));
  listing.by_folded = static_cast<int *>(std::malloc(sizeof(int) * (2u * n + 1u)));
  if (listing.dos_names == nullptr || listing.by_folded == nullptr) return false;
  if (!assign_dos_names(listing.names, n, listing.dos_names)) return false;
  listing.by_dos = listing.by_folded + n;
  for (int i = 0; i < n; ++i) listing.by_folded[i] = listing.by_dos[i] = i;
  const char **names = listing.names;
  DosName *dos_names = listing.dos_names;
  // Equal without regard to case, the one first in byte order comes first.
  std::sort(listing.by_folded, listing.by_folded + n, [names](int a, int b) {
    int order = compare_folded(names[a], names[b]);
    return order != 0 ? order < 0 : a < b;
  });
  std::sort(listing.by_dos, listing.by_dos + n,
            [dos_names](int a, int b) { return std::strcmp(dos_names[a], dos_names[b]) < 0; });
  return true;
}

bool read_listing(const char *dir, const struct stat &status, Listing &listing) {
  listing.device = status.st_dev;
  listing.inode = status.st_ino;
  listing.modified = status.st_mtim;
  if (read_names(dir, listing) && index_names(listing)) return true;
  clear(listing);
  return false;
}

bool same_time(const struct timespec &a, const struct timespec &b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool earlier(const struct timespec &a, const struct timespec &b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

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

// The cached slot of the directory with this status, or null.
Cached *cached_slot(const struct stat &status) {
  for (Cached &cached : cache) {
    const Listing &l = cached.listing;
    if (cached.filled && l.device == status.st_dev && l.inode == status.st_ino) return &cached;
  }
  return nullptr;
}

// The time stamps of directories come from a coarse clock: a change made in
// the same tick as the reading might not move the time stamp, so a listing
// is kept only when its directory's time stamp predates the reading.
struct timespec coarse_now() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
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

const Listing *cached_listing(const char *dir) {
  struct stat status;
  if (stat(os_path(dir), &status) != 0) return nullptr;
  Cached *slot = cached_slot(status);
  if (slot == nullptr || !slot->trusted || !same_time(slot->listing.modified, status.st_mtim))
    return nullptr;
  slot->used = ++use_clock;
  return &slot->listing;
}

const Listing *listing_of(const char *dir, bool fresh) {
  if (!fresh) {
    if (const Listing *listing = cached_listing(dir)) return listing;
  }
  struct timespec now = coarse_now();
  struct stat status;
  if (stat(os_path(dir), &status) != 0 || !S_ISDIR(status.st_mode)) return nullptr;
  Cached *slot = cached_slot(status);
  if (slot == nullptr) {
    slot = &cache[0];
    for (Cached &cached : cache)
      if (!cached.filled || (slot->filled && cached.used < slot->used)) slot = &cached;
  }
  clear(slot->listing);
  slot->filled = read_listing(dir, status, slot->listing);
  slot->trusted = slot->changed_here || earlier(status.st_mtim, now);
  slot->changed_here = false;
  slot->used = ++use_clock;
  return slot->filled ? &slot->listing : nullptr;
}

void forget_listing(const char *dir) {
  struct stat status;
  Cached *slot = stat(os_path(dir), &status) == 0 ? cached_slot(status) : nullptr;
  if (slot == nullptr) return;
  slot->trusted = false;
  slot->changed_here = true;
}

int find_host_name(const Listing &listing, const char *name) {
  const char **end = listing.names + listing.count;
  const char **at = std::lower_bound(
      listing.names, end, name, [](const char *a, const char *b) { return std::strcmp(a, b) < 0; });
  return at != end && std::strcmp(*at, name) == 0 ? static_cast<int>(at - listing.names) : -1;
}

int find_entry(const Listing &listing, const char *component) {
  int exact = find_host_name(listing, component);
  if (exact >= 0) return exact;
  const char **names = listing.names;
  int *end = listing.by_folded + listing.count;
  int *at = std::lower_bound(listing.by_folded, end, component, [names](int a, const char *b) {
    return compare_folded(names[a], b) < 0;
  });
  if (at != end && compare_folded(names[*at], component) == 0) return *at;
  std::size_t length = std::strlen(component);
  if (length >= dos_name_size) return -1;
  DosName wanted;
  for (std::size_t i = 0; i <= length; ++i) wanted[i] = upper(component[i]);
  const DosName *dos_names = listing.dos_names;
  end = listing.by_dos + listing.count;
  at = std::lower_bound(listing.by_dos, end, wanted, [dos_names](int a, const char *b) {
    return std::strcmp(dos_names[a], b) < 0;
  });
  return at != end && std::strcmp(dos_names[*at], wanted) == 0 ? *at : -1;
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
