// The tables of DOS names of host folders, each kept for the run once its
// folder is first read: read again, they keep the names they gave, and they
// follow this process's own changes in place.
#include "common/folder_names.h"

#include "common/arrays.h"
#include "common/dos.h"
#include "common/letters.h"
#include "common/memory.h"
#include "common/thread_lock.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace dos::layer {

// Names added to a table, in blocks that never move.
constexpr std::size_t block_size = 64 * 1024;

struct NameBlock {
  NameBlock *next;
  std::size_t used;
  char text[block_size];
};

namespace {

// ---- The tables of the run, found by their folders' identities -------------

// Threads resolve names at once (find_in_folder); this lock guards the tables
// while they do. Every other use of the tables is on the main thread while no
// other thread resolves a name.
ThreadLock tables_lock;

Listing **tables = nullptr;
std::uint32_t tables_mask = 0;
int table_count = 0;

std::uint32_t hash_of(const host::FileId &id) {
  std::uint64_t h =
      id.number * 0x9E3779B97F4A7C15ull ^ id.volume * 0xC2B2AE3D27D4EB4Full ^ id.generation;
  return static_cast<std::uint32_t>(h ^ (h >> 31));
}

// Where the table of folder is, or the empty place where it belongs.
std::uint32_t table_slot(Listing **in, std::uint32_t mask, const host::FileId &folder) {
  std::uint32_t i = hash_of(folder) & mask;
  while (in[i] != nullptr && !(in[i]->folder == folder)) i = (i + 1) & mask;
  return i;
}

Listing *table_of(const host::FileId &folder) {
  return tables != nullptr ? tables[table_slot(tables, tables_mask, folder)] : nullptr;
}

// A new, empty table for folder; null when memory runs out.
Listing *new_table(const host::FileId &folder) {
  if (tables == nullptr || 2u * static_cast<std::uint32_t>(table_count + 1) > tables_mask + 1) {
    std::uint32_t capacity = tables == nullptr ? 16 : 2 * (tables_mask + 1);
    auto *grown = static_cast<Listing **>(allocate_zeroed(capacity, sizeof(Listing *)));
    if (grown == nullptr) return nullptr;
    for (std::uint32_t i = 0; tables != nullptr && i <= tables_mask; ++i)
      if (tables[i] != nullptr)
        grown[table_slot(grown, capacity - 1, tables[i]->folder)] = tables[i];
    dos::release(tables);
    tables = grown;
    tables_mask = capacity - 1;
  }
  auto *table = static_cast<Listing *>(allocate_zeroed(1, sizeof(Listing)));
  if (table == nullptr) return nullptr;
  table->folder = folder;
  table->free_place = -1;
  tables[table_slot(tables, tables_mask, folder)] = table;
  ++table_count;
  return table;
}

// ---- Host names ------------------------------------------------------------

std::uint32_t hash_name(const char *name, bool folded) {
  std::uint32_t h = 2166136261u;
  for (; *name != '\0'; ++name) {
    char c = folded ? upper(*name) : *name;
    h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  }
  return h ^ (h >> 15);
}

// A copy of name that stays where it is; null when memory runs out.
const char *keep_name(Listing &table, const char *name) {
  std::size_t length = std::strlen(name) + 1;
  NameBlock *block = table.blocks;
  if (block == nullptr || block->used + length > block_size) {
    block = static_cast<NameBlock *>(dos::allocate(sizeof(NameBlock)));
    if (block == nullptr) return nullptr;
    block->next = table.blocks;
    block->used = 0;
    table.blocks = block;
  }
  char *kept = block->text + block->used;
  std::memcpy(kept, name, length);
  block->used += length;
  return kept;
}

// ---- Indexes of entries by a hash of their names ---------------------------

std::uint32_t hash_in(const Entry &entry, bool folded) {
  return folded ? entry.folded_hash : entry.name_hash;
}

bool index_add(EntryIndex &index, const Entry *entries, int entry, bool folded) {
  if (index.slots == nullptr || 2u * static_cast<std::uint32_t>(index.count + 1) > index.mask + 1) {
    std::uint32_t capacity = index.slots == nullptr ? 64 : 2 * (index.mask + 1);
    auto *grown = static_cast<int *>(allocate_zeroed(capacity, sizeof(int)));
    if (grown == nullptr) return false;
    for (std::uint32_t i = 0; index.slots != nullptr && i <= index.mask; ++i) {
      if (index.slots[i] == 0) continue;
      std::uint32_t at = hash_in(entries[index.slots[i] - 1], folded) & (capacity - 1);
      while (grown[at] != 0) at = (at + 1) & (capacity - 1);
      grown[at] = index.slots[i];
    }
    dos::release(index.slots);
    index.slots = grown;
    index.mask = capacity - 1;
  }
  std::uint32_t at = hash_in(entries[entry], folded) & index.mask;
  while (index.slots[at] != 0) at = (at + 1) & index.mask;
  index.slots[at] = entry + 1;
  ++index.count;
  return true;
}

void index_remove(EntryIndex &index, const Entry *entries, int entry, bool folded) {
  std::uint32_t hole = hash_in(entries[entry], folded) & index.mask;
  while (index.slots[hole] != entry + 1) hole = (hole + 1) & index.mask;
  // Linear probing keeps no tombstones: each later entry of the run moves
  // into the hole unless its home lies cyclically after the hole.
  for (std::uint32_t next = (hole + 1) & index.mask; index.slots[next] != 0;
       next = (next + 1) & index.mask) {
    std::uint32_t home = hash_in(entries[index.slots[next] - 1], folded) & index.mask;
    bool stays = hole <= next ? home > hole && home <= next : home > hole || home <= next;
    if (stays) continue;
    index.slots[hole] = index.slots[next];
    hole = next;
  }
  index.slots[hole] = 0;
  --index.count;
}

// ---- Entries ---------------------------------------------------------------

// A place for one more entry; negative when memory runs out.
int new_place(Listing &table) {
  if (table.free_place >= 0) {
    int place = table.free_place;
    table.free_place = table.entries[place].next_free;
    return place;
  }
  if (!room_for_one(table.entries, table.top, table.capacity, 64)) return -1;
  return table.top++;
}

// The entry with exactly this host name, whose hash is name_hash, or
// negative.
int find_hashed(const Listing &listing, const char *name, std::uint32_t name_hash) {
  const EntryIndex &index = listing.by_name;
  if (index.slots == nullptr) return -1;
  for (std::uint32_t at = name_hash & index.mask; index.slots[at] != 0;
       at = (at + 1) & index.mask) {
    int place = index.slots[at] - 1;
    if (std::strcmp(listing.entries[place].name, name) == 0) return place;
  }
  return -1;
}

// Adds an entry without a DOS name yet; negative when memory runs out.
// name_hash is hash_name(name, false), which the caller has already
// computed to look the name up.
int add_entry(Listing &table, const char *name, std::uint32_t name_hash, host::Kind kind,
              bool hidden) {
  const char *kept = keep_name(table, name);
  int place = kept != nullptr ? new_place(table) : -1;
  if (place < 0) return -1;
  Entry &entry = table.entries[place];
  entry = Entry{kept, "", kind, hidden, name_hash, hash_name(name, true), table.reading, -1};
  if (!index_add(table.by_name, table.entries, place, false)) {
    entry.name = nullptr;
    entry.next_free = table.free_place;
    table.free_place = place;
    return -1;
  }
  if (!index_add(table.by_folded, table.entries, place, true)) {
    index_remove(table.by_name, table.entries, place, false);
    entry.name = nullptr;
    entry.next_free = table.free_place;
    table.free_place = place;
    return -1;
  }
  ++table.count;
  return place;
}

// Takes an entry out; its DOS name is free at once.
void remove_entry(Listing &table, int place) {
  Entry &entry = table.entries[place];
  if (entry.dos_name[0] != '\0' && owner_of(table.dos_names, entry.dos_name) == place)
    release(table.dos_names, entry.dos_name);
  index_remove(table.by_name, table.entries, place, false);
  index_remove(table.by_folded, table.entries, place, true);
  entry.name = nullptr;
  entry.next_free = table.free_place;
  table.free_place = place;
  --table.count;
}

// Gives the entry dos_name when that is a valid 8.3 name and free. False
// when it is not, or when memory runs out (ok then false too).
bool claim_own(Listing &table, int place, const char *dos_name, bool &ok) {
  ok = true;
  if (dos_name == nullptr || !is_short_name(dos_name)) return false;
  DosName name;
  short_name_of(dos_name, name);
  if (owner_of(table.dos_names, name) >= 0) return false;
  ok = claim(table.dos_names, name, place);
  if (ok) std::memcpy(table.entries[place].dos_name, name, dos_name_size);
  return ok;
}

// Set for good once an entry whose host name is a valid 8.3 name in
// capitals has another DOS name: that host name may then be another entry's
// DOS name.
std::atomic<bool> shadowing{false};

bool give_alias(Listing &table, int place) {
  Entry &entry = table.entries[place];
  if (is_short_name(entry.name)) {
    DosName own;
    short_name_of(entry.name, own);
    if (std::strcmp(own, entry.name) == 0) shadowing.store(true, std::memory_order_relaxed);
  }
  return lowest_alias(table.dos_names, entry.name, true, place, entry.dos_name);
}

// Names the entries that appeared, which are in byte order of their host
// names: first their own 8.3 names where free, so that no alias takes one,
// then the lowest free aliases.
bool name_appeared(Listing &table, const int *appeared, int count) {
  bool ok = true;
  for (int i = 0; ok && i < count; ++i) {
    int place = appeared[i];
    claim_own(table, place, table.entries[place].name, ok);
  }
  for (int i = 0; ok && i < count; ++i)
    if (table.entries[appeared[i]].dos_name[0] == '\0') ok = give_alias(table, appeared[i]);
  return ok;
}

// ---- Reading a folder ------------------------------------------------------

struct Reading {
  Listing &table;
  int *appeared; // the entries new to the table
  int count, capacity;
};

bool take_entry(void *context, const host::Entry &found) {
  Reading &reading = *static_cast<Reading *>(context);
  Listing &table = reading.table;
  std::uint32_t name_hash = hash_name(found.name, false);
  int place = find_hashed(table, found.name, name_hash);
  if (place >= 0) {
    Entry &entry = table.entries[place];
    entry.seen = table.reading;
    entry.kind = found.kind;
    entry.hidden = found.hidden;
    // One left without a name when memory ran out is named as if it appeared.
    if (entry.dos_name[0] != '\0') return true;
  }
  if (!room_for_one(reading.appeared, reading.count, reading.capacity, 64)) return false;
  if (place < 0) place = add_entry(table, found.name, name_hash, found.kind, found.hidden);
  if (place < 0) return false;
  reading.appeared[reading.count++] = place;
  return true;
}

// Reads dir into its table: the entries gone are taken out, those that
// appeared are named. False when the folder could not be read whole (its
// entries then all stay, and those that appeared wait unnamed for a whole
// reading, so that they are named as they would have been) or memory ran
// out.
bool read_folder(Listing &table, const char *dir) {
  ++table.reading;
  Reading reading{table, nullptr, 0, 0};
  bool whole = host::list_folder(dir, take_entry, &reading);
  for (int place = 0; whole && place < table.top; ++place)
    if (table.entries[place].name != nullptr && table.entries[place].seen != table.reading)
      remove_entry(table, place);
  const Entry *entries = table.entries;
  std::sort(reading.appeared, reading.appeared + reading.count,
            [entries](int a, int b) { return std::strcmp(entries[a].name, entries[b].name) < 0; });
  bool named = whole && name_appeared(table, reading.appeared, reading.count);
  dos::release(reading.appeared);
  return whole && named;
}

// Follows a change of this process's own.
bool follow_change(Listing &table, const char *dir, const char *removed, const char *added,
                   const char *dos_name) {
  if (removed != nullptr) {
    int place = find_host_name(table, removed);
    if (place >= 0) remove_entry(table, place);
  }
  if (added == nullptr) return true;
  std::uint32_t name_hash = hash_name(added, false);
  if (find_hashed(table, added, name_hash) >= 0) return true;
  char path[host::path_size];
  host::Status status;
  bool known =
      host::join(path, dir, added) && host::status(path, false, status) == host::Found::yes;
  int place = add_entry(table, added, name_hash, known ? status.kind : host::Kind::unknown,
                        known && status.hidden);
  if (place < 0) return false;
  bool ok;
  if (claim_own(table, place, dos_name, ok)) return true;
  return ok && name_appeared(table, &place, 1);
}

// The folder's status, when it is a folder.
bool folder_status(const char *dir, host::Status &status) {
  return host::status(dir, true, status) == host::Found::yes && status.kind == host::Kind::folder;
}

bool is_current(const Listing &table, const host::Status &status) {
  return table.trusted && table.changed == status.changed;
}

// The first entry equal to text without regard to case in byte order of
// the host names, or negative.
int first_folded(const Listing &table, const char *text) {
  if (table.by_folded.slots == nullptr) return -1;
  int best = -1;
  const EntryIndex &index = table.by_folded;
  for (std::uint32_t at = hash_name(text, true) & index.mask; index.slots[at] != 0;
       at = (at + 1) & index.mask) {
    const Entry &entry = table.entries[index.slots[at] - 1];
    if (compare_folded(entry.name, text) != 0) continue;
    if (best < 0 || std::strcmp(entry.name, table.entries[best].name) < 0)
      best = index.slots[at] - 1;
  }
  return best;
}

} // namespace

const Listing *cached_listing(const char *dir, bool *listed) {
  host::Status status;
  Listing *table = folder_status(dir, status) ? table_of(status.id) : nullptr;
  if (listed != nullptr) *listed = table != nullptr;
  return table != nullptr && is_current(*table, status) ? table : nullptr;
}

const Listing *listing_of(const char *dir) {
  // Stamps come from a coarse clock: a change made in the same tick as the
  // reading might not move the stamp, so a table is trusted only when its
  // folder's stamp predates the reading.
  host::Stamp now = host::stamp_clock();
  host::Status status;
  if (!folder_status(dir, status)) return nullptr;
  Listing *table = table_of(status.id);
  if (table != nullptr && is_current(*table, status)) return table;
  if (table == nullptr) table = new_table(status.id);
  if (table == nullptr) return nullptr;
  bool read = read_folder(*table, dir);
  table->changed = status.changed;
  table->trusted = read && (table->changed_here || status.changed < now);
  table->changed_here = false;
  return read ? table : nullptr;
}

DirState before_change(const char *dir) {
  DirState state;
  state.known = folder_status(dir, state.status);
  return state;
}

void after_change(const char *dir, const DirState &before, const char *removed, const char *added,
                  const char *dos_name) {
  Listing *table = before.known ? table_of(before.status.id) : nullptr;
  if (table == nullptr) return;
  bool current = is_current(*table, before.status);
  // The change is this process's own even where others changed the folder
  // too: their changes are read on the table's next use.
  bool followed = follow_change(*table, dir, removed, added, dos_name);
  host::Status after;
  if (current && followed && folder_status(dir, after)) {
    // The stamp that moved is this process's own.
    table->changed = after.changed;
    return;
  }
  table->trusted = false;
  table->changed_here = true;
}

namespace {

// The answer of a table to find_in_folder.
host::Found answer(const Listing *listing, const char *component, char *name) {
  // Without a table (the folder could not be read, or memory ran out) no
  // one can tell.
  if (listing == nullptr) return host::Found::unknown;
  int found = find_entry(*listing, component);
  if (found < 0) return host::Found::no;
  const char *host_name = listing->entries[found].name;
  std::memcpy(name, host_name, std::strlen(host_name) + 1);
  return host::Found::yes;
}

} // namespace

host::Found find_in_folder(const char *dir, const char *component, char *name) {
  host::Status status;
  bool is_folder = folder_status(dir, status);
  {
    Holding hold(tables_lock);
    const Listing *table = is_folder ? table_of(status.id) : nullptr;
    if (table != nullptr && is_current(*table, status)) return answer(table, component, name);
    if (table != nullptr || !host::finds_exact_names())
      return answer(listing_of(dir), component, name);
  }
  char path[host::path_size];
  host::Status entry;
  if (!host::join(path, dir, component)) return host::Found::no;
  host::Found found = host::status(path, false, entry);
  if (found != host::Found::no) return found;
  Holding hold(tables_lock);
  return answer(listing_of(dir), component, name);
}

int find_host_name(const Listing &listing, const char *name) {
  return find_hashed(listing, name, hash_name(name, false));
}

int find_entry(const Listing &listing, const char *component) {
  int named = owner_of(listing.dos_names, component);
  if (named >= 0) return named;
  int exact = find_host_name(listing, component);
  if (exact >= 0) return exact;
  int folded = first_folded(listing, component);
  if (folded >= 0) return folded;
  if (std::strlen(component) >= dos_name_size) return -1;
  DosName wanted;
  short_name_of(component, wanted);
  return owner_of(listing.dos_names, wanted);
}

bool exact_names_hold() {
  return !shadowing.load(std::memory_order_relaxed);
}

bool dos_name_free(const Listing &listing, const char *name) {
  if (std::strlen(name) >= dos_name_size) return true;
  DosName wanted;
  short_name_of(name, wanted);
  return owner_of(listing.dos_names, wanted) < 0;
}

bool dos_name_for(const char *dir, const char *name, DosName dos_name) {
  if (listing_of(dir) == nullptr) return false;
  host::Status status;
  Listing *table = folder_status(dir, status) ? table_of(status.id) : nullptr;
  if (table == nullptr) return false;
  if (is_short_name(name)) {
    short_name_of(name, dos_name);
    if (owner_of(table->dos_names, dos_name) < 0) return true;
  }
  return lowest_alias(table->dos_names, name, false, -1, dos_name);
}

} // namespace dos::layer
