// Listings of host folders with the DOS names of their entries, kept in a
// small cache that follows this process's own changes.
#include "common/folder_names.h"

#include "common/letters.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace dos::layer {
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
  // This process changed the directory and the listing could not follow:
  // it is read again, and the time stamp that moved last is this process's.
  bool changed_here;
  unsigned long used; // when it was last used, for replacing the oldest
};

Cached cache[cached_listings];
unsigned long use_clock = 0;

// Names added to a listing by this process's own changes, in blocks that
// never move.
constexpr std::size_t block_size = 16 * 1024;

} // namespace

struct NameBlock {
  NameBlock *next;
  std::size_t used;
  char text[block_size];
};

namespace {

void clear_derived(Listing &listing) {
  std::free(listing.dos_names);
  listing.dos_names = nullptr;
  drop_dos_index(listing.by_dos);
}

void clear(Listing &listing) {
  clear_derived(listing);
  std::free(listing.names);
  std::free(listing.by_folded);
  std::free(listing.pool);
  for (NameBlock *block = listing.added; block != nullptr;) {
    NameBlock *next = block->next;
    std::free(block);
    block = next;
  }
  listing = Listing{};
}

bool grow(const char **&array, int capacity) {
  auto *grown = static_cast<const char **>(
      std::realloc(array, sizeof(const char *) * static_cast<std::size_t>(capacity)));
  if (grown == nullptr) return false;
  array = grown;
  return true;
}

// Makes room for one more name in names, by_folded and dos_names.
bool grow_names(Listing &listing) {
  if (listing.count < listing.capacity) return true;
  int capacity = listing.capacity * 2 + 64;
  if (!grow(listing.names, capacity) || !grow(listing.by_folded, capacity)) return false;
  if (listing.dos_names != nullptr) {
    auto *grown = static_cast<DosName *>(
        std::realloc(listing.dos_names, sizeof(DosName) * static_cast<std::size_t>(capacity)));
    if (grown == nullptr) return false;
    listing.dos_names = grown;
  }
  listing.capacity = capacity;
  return true;
}

bool byte_order(const char *a, const char *b) {
  return std::strcmp(a, b) < 0;
}

// Equal without regard to case, the one first in byte order comes first.
bool folded_order(const char *a, const char *b) {
  int order = compare_folded(a, b);
  return order != 0 ? order < 0 : std::strcmp(a, b) < 0;
}

// Makes room in the pool for one more name of length characters.
bool grow_pool(Listing &listing, std::size_t length, std::size_t &pool_capacity,
               std::size_t pool_size) {
  if (pool_size + length + 2 <= pool_capacity) return true;
  std::size_t grown = pool_capacity * 2 + length + 4096;
  char *pool = static_cast<char *>(std::realloc(listing.pool, grown));
  if (pool == nullptr) return false;
  listing.pool = pool;
  pool_capacity = grown;
  return true;
}

// The byte kept before each name: its kind, and whether it is hidden.
constexpr unsigned char hidden_trait = 0x80;

char traits(host::Kind kind, bool hidden) {
  return static_cast<char>(static_cast<unsigned char>(kind) | (hidden ? hidden_trait : 0));
}

// The listing being read, and how far its pool is filled.
struct Reading {
  Listing &listing;
  std::size_t pool_size;
  std::size_t pool_capacity;
};

bool take_entry(void *context, const host::Entry &entry) {
  Reading &reading = *static_cast<Reading *>(context);
  Listing &listing = reading.listing;
  std::size_t length = std::strlen(entry.name);
  if (!grow_pool(listing, length, reading.pool_capacity, reading.pool_size) || !grow_names(listing))
    return false;
  listing.pool[reading.pool_size] = traits(entry.kind, entry.hidden);
  std::memcpy(listing.pool + reading.pool_size + 1, entry.name, length + 1);
  listing.names[listing.count++] = reinterpret_cast<const char *>(reading.pool_size + 1);
  reading.pool_size += length + 2;
  return true;
}

// Reads the names of dir into the pool, each after its traits. While the
// pool may still move, names holds offsets into it.
bool read_names(const char *dir, Listing &listing) {
  Reading reading{listing, 0, 0};
  bool good = host::list_folder(dir, take_entry, &reading);
  for (int i = 0; i < listing.count; ++i)
    listing.names[i] = listing.pool + reinterpret_cast<std::size_t>(listing.names[i]);
  std::sort(listing.names, listing.names + listing.count, byte_order);
  for (int i = 0; i < listing.count; ++i) listing.by_folded[i] = listing.names[i];
  std::sort(listing.by_folded, listing.by_folded + listing.count, folded_order);
  return good;
}

// Gives the names their DOS names and indexes them.
bool derive(Listing &listing) {
  clear_derived(listing);
  const int n = listing.count;
  // As many as names has room for, so that an added name fits.
  listing.dos_names = static_cast<DosName *>(
      std::malloc(sizeof(DosName) * (static_cast<std::size_t>(listing.capacity) + 1)));
  if (listing.dos_names != nullptr && assign_dos_names(listing.names, n, listing.dos_names) &&
      index_dos_names(listing.dos_names, n, listing.by_dos))
    return true;
  clear_derived(listing);
  return false;
}

bool read_listing(const char *dir, const host::Status &status, Listing &listing) {
  listing.folder = status.id;
  listing.changed = status.changed;
  if (read_names(dir, listing) && derive(listing)) return true;
  clear(listing);
  return false;
}

// A copy of name, after its traits, that stays where it is.
const char *keep_name(Listing &listing, const char *name, char type) {
  std::size_t length = std::strlen(name) + 2;
  NameBlock *block = listing.added;
  if (block == nullptr || block->used + length > block_size) {
    block = static_cast<NameBlock *>(std::malloc(sizeof(NameBlock)));
    if (block == nullptr) return nullptr;
    block->next = listing.added;
    block->used = 0;
    listing.added = block;
  }
  char *kept = block->text + block->used;
  kept[0] = type;
  std::memcpy(kept + 1, name, length - 1);
  block->used += length;
  return kept + 1;
}

char traits_of(const char *dir, const char *name) {
  char path[host::path_size];
  host::Status status;
  if (!host::join(path, dir, name) || host::status(path, false, status) != host::Found::yes)
    return traits(host::Kind::unknown, false);
  return traits(status.kind, status.hidden);
}

// Takes name out of a sorted array, or puts it in at its place.
void take_out(const char **array, int count, const char *name,
              bool (*order)(const char *, const char *)) {
  const char **at = std::lower_bound(array, array + count, name, order);
  std::memmove(at, at + 1, sizeof(const char *) * static_cast<std::size_t>(array + count - at - 1));
}

// Its position.
int put_in(const char **array, int count, const char *name,
           bool (*order)(const char *, const char *)) {
  const char **at = std::lower_bound(array, array + count, name, order);
  std::memmove(at + 1, at, sizeof(const char *) * static_cast<std::size_t>(array + count - at));
  *at = name;
  return static_cast<int>(at - array);
}

// The first entry in by_folded equal to name without regard to case, or where
// it would be.
const char **first_folded(const Listing &listing, const char *name) {
  return std::lower_bound(listing.by_folded, listing.by_folded + listing.count, name,
                          [](const char *a, const char *b) { return compare_folded(a, b) < 0; });
}

// Whether name's DOS name is name in capitals whether or not it is in the
// listing, and no other entry's DOS name depends on it: an 8.3 name without
// "~" (so never an alias another name could take) that no other entry equals
// without regard to case (so no case twin gains or loses the name).
bool stands_alone(const Listing &listing, const char *name) {
  if (listing.dos_names == nullptr || !is_short_name(name) || std::strchr(name, '~') != nullptr)
    return false;
  const char **end = listing.by_folded + listing.count;
  for (const char **at = first_folded(listing, name); at != end && compare_folded(*at, name) == 0;
       ++at)
    if (std::strcmp(*at, name) != 0) return false;
  return true;
}

// Takes a removed entry out of the names and puts an added one in. The DOS
// names follow in place when the entry stands alone, else all are derived
// again.
bool follow_change(Listing &listing, const char *dir, const char *removed, const char *added) {
  bool derived = true;
  if (removed != nullptr) {
    int at = find_host_name(listing, removed);
    if (at < 0) return false;
    const char *name = listing.names[at];
    derived = stands_alone(listing, name);
    if (derived) {
      index_removing(listing.by_dos, listing.dos_names, at);
      std::memmove(listing.dos_names + at, listing.dos_names + at + 1,
                   sizeof(DosName) * static_cast<std::size_t>(listing.count - at - 1));
    }
    take_out(listing.by_folded, listing.count, name, folded_order);
    take_out(listing.names, listing.count, name, byte_order);
    --listing.count;
  }
  if (added != nullptr) {
    if (find_host_name(listing, added) >= 0 || !grow_names(listing)) return false;
    const char *kept = keep_name(listing, added, traits_of(dir, added));
    if (kept == nullptr) return false;
    derived = derived && stands_alone(listing, kept);
    int at = put_in(listing.names, listing.count, kept, byte_order);
    put_in(listing.by_folded, listing.count, kept, folded_order);
    ++listing.count;
    if (derived) {
      std::memmove(listing.dos_names + at + 1, listing.dos_names + at,
                   sizeof(DosName) * static_cast<std::size_t>(listing.count - at - 1));
      int i = 0;
      for (; kept[i] != '\0'; ++i) listing.dos_names[at][i] = upper(kept[i]);
      listing.dos_names[at][i] = '\0';
      return index_inserted(listing.by_dos, listing.dos_names, listing.count, at);
    }
  }
  return derived || derive(listing);
}

// The cached slot of the folder with this status, or null.
Cached *cached_slot(const host::Status &status) {
  for (Cached &cached : cache)
    if (cached.filled && cached.listing.folder == status.id) return &cached;
  return nullptr;
}

// The folder's status, when it is a folder.
bool folder_status(const char *dir, host::Status &status) {
  return host::status(dir, true, status) == host::Found::yes && status.kind == host::Kind::folder;
}

} // namespace

const Listing *cached_listing(const char *dir) {
  host::Status status;
  if (!folder_status(dir, status)) return nullptr;
  Cached *slot = cached_slot(status);
  if (slot == nullptr || !slot->trusted || slot->listing.changed != status.changed) return nullptr;
  slot->used = ++use_clock;
  return &slot->listing;
}

const Listing *listing_of(const char *dir, bool fresh) {
  if (!fresh) {
    if (const Listing *listing = cached_listing(dir)) return listing;
  }
  // Stamps come from a coarse clock: a change made in the same tick as the
  // reading might not move the stamp, so a listing is kept only when its
  // folder's stamp predates the reading.
  host::Stamp now = host::stamp_clock();
  host::Status status;
  if (!folder_status(dir, status)) return nullptr;
  Cached *slot = cached_slot(status);
  if (slot == nullptr) {
    slot = &cache[0];
    for (Cached &cached : cache)
      if (!cached.filled || (slot->filled && cached.used < slot->used)) slot = &cached;
  }
  clear(slot->listing);
  slot->filled = read_listing(dir, status, slot->listing);
  slot->trusted = slot->changed_here || status.changed < now;
  slot->changed_here = false;
  slot->used = ++use_clock;
  return slot->filled ? &slot->listing : nullptr;
}

DirState before_change(const char *dir) {
  DirState state;
  state.known = folder_status(dir, state.status);
  return state;
}

void after_change(const char *dir, const DirState &before, const char *removed, const char *added) {
  Cached *slot = before.known ? cached_slot(before.status) : nullptr;
  if (slot == nullptr) return;
  host::Status after;
  bool current = slot->trusted && slot->listing.changed == before.status.changed;
  if (current && folder_status(dir, after) && follow_change(slot->listing, dir, removed, added)) {
    // The stamp that moved is this process's own.
    slot->listing.changed = after.changed;
    return;
  }
  slot->trusted = false;
  slot->changed_here = true;
}

host::Kind kind_of(const char *listed_name) {
  return static_cast<host::Kind>(static_cast<unsigned char>(listed_name[-1]) & ~hidden_trait);
}

bool is_hidden(const char *listed_name) {
  return (static_cast<unsigned char>(listed_name[-1]) & hidden_trait) != 0;
}

int find_host_name(const Listing &listing, const char *name) {
  const char **end = listing.names + listing.count;
  const char **at = std::lower_bound(listing.names, end, name, byte_order);
  return at != end && std::strcmp(*at, name) == 0 ? static_cast<int>(at - listing.names) : -1;
}

int find_entry(const Listing &listing, const char *component) {
  int exact = find_host_name(listing, component);
  if (exact >= 0) return exact;
  const char **end = listing.by_folded + listing.count;
  const char **at = first_folded(listing, component);
  if (at != end && compare_folded(*at, component) == 0) return find_host_name(listing, *at);
  std::size_t length = std::strlen(component);
  if (length >= dos_name_size) return -1;
  DosName wanted;
  for (std::size_t i = 0; i <= length; ++i) wanted[i] = upper(component[i]);
  return find_dos_name(listing.by_dos, listing.dos_names, wanted);
}

} // namespace dos::layer
