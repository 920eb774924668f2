// The tables of DOS names of host folders, each kept for the run once its
// folder is first read: read again, they keep the names they gave, and they
// follow this process's own changes in place.
#include "common/folder_names.h"

#include "common/arrays.h"
#include "common/dos.h"
#include "common/letters.h"
#include "common/memory.h"
#include "common/thread_lock.h"
#include "common/tuning.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace dos::layer {
namespace {

// ---- The tables of the run, found by their folders' identities -------------

// Threads resolve names at once (find_in_folder); this lock guards the tables
// while they do: shared while they look names up, alone to read a folder
// again. Every other use of the tables is on the main thread while no other
// thread resolves a name.
SharedLock tables_lock;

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

// ---- Names -----------------------------------------------------------------

// Eight bytes with each of a to z in capitals.
std::uint64_t upper_eight(std::uint64_t bytes) {
  std::uint64_t low = bytes & 0x7F7F7F7F7F7F7F7Full;
  std::uint64_t from_a = low + 0x1F1F1F1F1F1F1F1Full; // high bit where the byte is 'a' or above
  std::uint64_t past_z = low + 0x0505050505050505ull; // high bit where it is above 'z'
  std::uint64_t lower = from_a & ~past_z & ~bytes & 0x8080808080808080ull;
  return bytes ^ lower >> 2;
}

// One hash for host names without regard to case and for DOS names, which
// are in capitals: an entry whose DOS name is its host name in capitals is
// found by either under the same hash. Eight bytes at a time.
std::uint32_t hash_name(const char *name) {
  std::size_t length = std::strlen(name);
  std::uint64_t h = length * 0x9E3779B97F4A7C15ull;
  for (; length > 0; name += 8) {
    std::uint64_t bytes = 0;
    std::size_t taken = length < 8 ? length : 8;
    std::memcpy(&bytes, name, taken);
    length -= taken;
    h = (h ^ upper_eight(bytes)) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  h *= 0xC4CEB9FE1A85EC53ull;
  return static_cast<std::uint32_t>(h ^ h >> 29);
}

const char *name_at(const Listing &table, int place) {
  return table.names + table.entries[place].name;
}

// Keeps name, and after it kept (null for none), in the table's names; where
// they are in at. False when memory runs out.
bool keep_name(Listing &table, const char *name, const char *kept, std::uint32_t &at) {
  std::size_t length = std::strlen(name) + 1;
  std::size_t extra = kept != nullptr ? std::strlen(kept) + 1 : 0;
  std::size_t need = table.names_used + length + extra;
  if (need > 0xFFFFFFFFu) return false;
  if (need > table.names_capacity) {
    std::size_t capacity = std::max<std::size_t>(
        {need, 2 * static_cast<std::size_t>(table.names_capacity), 64 * 1024});
    capacity = std::min<std::size_t>(capacity, 0xFFFFFFFFu);
    auto *grown = static_cast<char *>(reallocate(table.names, capacity));
    if (grown == nullptr) return false;
    table.names = grown;
    table.names_capacity = static_cast<std::uint32_t>(capacity);
  }
  at = table.names_used;
  std::memcpy(table.names + at, name, length);
  if (kept != nullptr) std::memcpy(table.names + at + length, kept, extra);
  table.names_used = static_cast<std::uint32_t>(need);
  return true;
}

// Whether dos_name is host_name in capitals.
bool is_own(const char *host_name, const char *dos_name) {
  for (; *host_name != '\0'; ++host_name, ++dos_name)
    if (upper(*host_name) != *dos_name) return false;
  return *dos_name == '\0';
}

void make_dos_name(const Listing &table, int place, DosName dos_name) {
  const Entry &entry = table.entries[place];
  const char *host_name = name_at(table, place);
  switch (form_of(entry)) {
  case Form::none: dos_name[0] = '\0'; break;
  case Form::own: short_name_of(host_name, dos_name); break;
  case Form::alias: alias_of(host_name, static_cast<int>(entry.number), dos_name); break;
  case Form::kept: std::strcpy(dos_name, host_name + std::strlen(host_name) + 1); break;
  }
}

// ---- Indexes of entries by a hash of their names ---------------------------

std::uint32_t home_of(const EntryIndex &index, std::uint32_t hash) {
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(hash) * index.capacity) >> 32);
}

std::uint32_t after(const EntryIndex &index, std::uint32_t at) {
  return at + 1 == index.capacity ? 0 : at + 1;
}

// A slot holds its entry + 1 in its low 24 bits and the low 8 bits of the
// entry's hash above them, so that a search passes most other entries
// without reading them.
constexpr int most_entries = (1 << 24) - 2;

std::uint32_t slot_for(int place, std::uint32_t hash) {
  return hash << 24 | (static_cast<std::uint32_t>(place) + 1);
}

int place_in(std::uint32_t slot) {
  return static_cast<int>(slot & 0xFFFFFF) - 1;
}

bool may_be(std::uint32_t slot, std::uint32_t hash) {
  return slot >> 24 == (hash & 0xFF);
}

// The hash of an entry in by_host or, with by_alias, in that index.
std::uint32_t hash_in(const Listing &table, int place, bool by_alias) {
  if (!by_alias) return hash_name(name_at(table, place));
  DosName dos_name;
  make_dos_name(table, place, dos_name);
  return hash_name(dos_name);
}

void put(EntryIndex &index, int place, std::uint32_t hash) {
  std::uint32_t at = home_of(index, hash);
  while (index.slots[at] != 0) at = after(index, at);
  index.slots[at] = slot_for(place, hash);
  ++index.count;
}

// Room in the index for count entries, at most three quarters full. One
// that must grow is made half full, so that entries added one by one seldom
// move it; with all, it is made for all of them at once, three quarters
// full. False when memory runs out.
bool reserve(Listing &table, EntryIndex &index, bool by_alias, int count, bool all) {
  std::uint64_t wanted = static_cast<std::uint64_t>(count);
  if (index.slots != nullptr && 4 * wanted <= 3 * static_cast<std::uint64_t>(index.capacity))
    return true;
  std::uint64_t capacity = all ? wanted + (wanted + 2) / 3 + 64 : 2 * wanted + 64;
  if (capacity > 0xFFFFFFFFu) return false;
  auto *grown = static_cast<std::uint32_t *>(allocate_zeroed(capacity, sizeof(std::uint32_t)));
  if (grown == nullptr) return false;
  EntryIndex old = index;
  index = EntryIndex{grown, static_cast<std::uint32_t>(capacity), 0};
  for (std::uint32_t i = 0; i < old.capacity; ++i)
    if (old.slots[i] != 0) {
      int place = place_in(old.slots[i]);
      put(index, place, hash_in(table, place, by_alias));
    }
  dos::release(old.slots);
  return true;
}

bool index_add(Listing &table, EntryIndex &index, bool by_alias, int place, std::uint32_t hash) {
  if (!reserve(table, index, by_alias, index.count + 1, false)) return false;
  put(index, place, hash);
  return true;
}

void index_remove(const Listing &table, EntryIndex &index, bool by_alias, int place,
                  std::uint32_t hash) {
  std::uint32_t hole = home_of(index, hash);
  while (place_in(index.slots[hole]) != place) hole = after(index, hole);
  // Linear probing keeps no tombstones: each later entry of the run moves
  // into the hole unless its home lies cyclically after the hole.
  for (std::uint32_t next = after(index, hole); index.slots[next] != 0; next = after(index, next)) {
    std::uint32_t home = home_of(index, hash_in(table, place_in(index.slots[next]), by_alias));
    bool stays = hole <= next ? home > hole && home <= next : home > hole || home <= next;
    if (stays) continue;
    index.slots[hole] = index.slots[next];
    hole = next;
  }
  index.slots[hole] = 0;
  --index.count;
}

// The entry with exactly this host name, whose hash is hash, or negative;
// with twin, set when another entry's name is equal to it without regard to
// case.
int find_hashed(const Listing &table, const char *name, std::uint32_t hash, bool *twin = nullptr) {
  const EntryIndex &index = table.by_host;
  if (index.slots == nullptr) return -1;
  for (std::uint32_t at = home_of(index, hash); index.slots[at] != 0; at = after(index, at)) {
    if (!may_be(index.slots[at], hash)) continue;
    int place = place_in(index.slots[at]);
    if (std::strcmp(name_at(table, place), name) == 0) return place;
    if (twin != nullptr && compare_folded(name_at(table, place), name) == 0) *twin = true;
  }
  return -1;
}

// The entry whose DOS name is dos_name, whose hash is hash, or negative.
int owner_hashed(const Listing &table, const char *dos_name, std::uint32_t hash) {
  const EntryIndex &aliases = table.by_alias;
  if (aliases.slots != nullptr) {
    // An alias of another number is passed without being made.
    std::uint32_t number = static_cast<std::uint32_t>(alias_number(dos_name));
    for (std::uint32_t at = home_of(aliases, hash); aliases.slots[at] != 0;
         at = after(aliases, at)) {
      if (!may_be(aliases.slots[at], hash)) continue;
      int place = place_in(aliases.slots[at]);
      const Entry &entry = table.entries[place];
      if (form_of(entry) == Form::alias && entry.number != number) continue;
      DosName name;
      make_dos_name(table, place, name);
      if (std::strcmp(name, dos_name) == 0) return place;
    }
  }
  const EntryIndex &hosts = table.by_host;
  if (hosts.slots == nullptr) return -1;
  for (std::uint32_t at = home_of(hosts, hash); hosts.slots[at] != 0; at = after(hosts, at)) {
    if (!may_be(hosts.slots[at], hash)) continue;
    int place = place_in(hosts.slots[at]);
    if (form_of(table.entries[place]) == Form::own && is_own(name_at(table, place), dos_name))
      return place;
  }
  return -1;
}

// Whether an alias that a family offers is taken. While the families gave
// every name of that form, what they offer is free.
bool is_taken(const void *context, const char *dos_name) {
  const Listing &table = *static_cast<const Listing *>(context);
  return table.aliases_outside && owner_of(table, dos_name) >= 0;
}

// ---- Entries ---------------------------------------------------------------

// A place for one more entry; negative when memory runs out.
int new_place(Listing &table) {
  if (table.free_place >= 0) {
    int place = table.free_place;
    table.free_place = static_cast<int>(table.entries[place].name) - 1;
    return place;
  }
  if (table.top >= most_entries || !room_for_one(table.entries, table.top, table.capacity, 64))
    return -1;
  return table.top++;
}

void free_place(Listing &table, int place) {
  Entry &entry = table.entries[place];
  entry = Entry{};
  entry.name = static_cast<std::uint32_t>(table.free_place + 1);
  table.free_place = place;
}

// Adds an entry without a DOS name, not yet in by_host; negative when memory
// runs out.
int add_entry(Listing &table, const char *name, host::Kind kind, bool hidden) {
  std::uint32_t at;
  if (!keep_name(table, name, nullptr, at)) return -1;
  int place = new_place(table);
  if (place < 0) return -1;
  Entry &entry = table.entries[place];
  entry = Entry{};
  entry.name = at;
  entry.kind = static_cast<std::uint32_t>(kind);
  entry.hidden = hidden ? 1 : 0;
  entry.seen = 1;
  entry.used = 1;
  ++table.count;
  return place;
}

// Adds an entry that appeared beside others; negative when memory runs out.
int add_indexed(Listing &table, const char *name, std::uint32_t hash, host::Kind kind,
                bool hidden) {
  if (!reserve(table, table.by_host, false, table.by_host.count + 1, false)) return -1;
  int place = add_entry(table, name, kind, hidden);
  if (place >= 0) put(table.by_host, place, hash);
  return place;
}

// Takes an entry out; its DOS name is free at once.
void remove_entry(Listing &table, int place) {
  Entry &entry = table.entries[place];
  DosName dos_name;
  make_dos_name(table, place, dos_name);
  Form form = form_of(entry);
  if (form == Form::alias || form == Form::kept)
    index_remove(table, table.by_alias, true, place, hash_name(dos_name));
  if (form != Form::none) alias_freed(table.families, dos_name);
  index_remove(table, table.by_host, false, place, hash_name(name_at(table, place)));
  free_place(table, place);
  --table.count;
}

// Gives the entry its host name in capitals, which is free, as its DOS name.
void give_own(Listing &table, int place) {
  if (alias_number(name_at(table, place)) > 0) table.aliases_outside = true;
  set_form(table.entries[place], Form::own);
}

// Gives the entry the free DOS name dos_name, in capitals; false when memory
// runs out.
bool give_name(Listing &table, int place, const char *dos_name) {
  const char *host_name = name_at(table, place);
  if (is_own(host_name, dos_name)) {
    give_own(table, place);
    return true;
  }
  int number = alias_number(dos_name);
  if (number > 0) table.aliases_outside = true;
  DosName made = "";
  if (number > 0) alias_of(host_name, number, made);
  if (!index_add(table, table.by_alias, true, place, hash_name(dos_name))) return false;
  Entry &entry = table.entries[place];
  if (number > 0 && std::strcmp(made, dos_name) == 0) {
    set_form(entry, Form::alias);
    entry.number = static_cast<std::uint32_t>(number);
    return true;
  }
  // A name of neither form is kept after a copy of the host name.
  char copy[host::name_size];
  std::memcpy(copy, host_name, std::strlen(host_name) + 1);
  std::uint32_t at;
  if (!keep_name(table, copy, dos_name, at)) {
    index_remove(table, table.by_alias, true, place, hash_name(dos_name));
    return false;
  }
  entry.name = at;
  set_form(entry, Form::kept);
  return true;
}

// Gives the entry dos_name when that is a valid 8.3 name and free. False
// when it is not, or when memory runs out (ok then false too).
bool claim_own(Listing &table, int place, const char *dos_name, bool &ok) {
  ok = true;
  if (dos_name == nullptr || !is_short_name(dos_name)) return false;
  DosName name;
  short_name_of(dos_name, name);
  if (owner_of(table, name) >= 0) return false;
  ok = give_name(table, place, name);
  return ok;
}

// Set for good once an entry whose host name is a valid 8.3 name in
// capitals has another DOS name: that host name may then be another entry's
// DOS name, and exact names no longer hold (exact_names_hold).
std::atomic<bool> exact_names_broken{false};

// Gives the entry its own 8.3 name when that is free; else it is to take an
// alias.
void claim_host_name(Listing &table, int place) {
  const char *host_name = name_at(table, place);
  if (!is_short_name(host_name)) return;
  DosName own;
  short_name_of(host_name, own);
  if (owner_of(table, own) < 0)
    give_own(table, place);
  else if (std::strcmp(own, host_name) == 0)
    exact_names_broken.store(true, std::memory_order_relaxed);
}

bool give_alias(Listing &table, int place) {
  DosName alias;
  int number;
  if (!lowest_alias(table.families, TakenNames{&table, is_taken}, name_at(table, place), true,
                    alias, number))
    return false;
  if (!index_add(table, table.by_alias, true, place, hash_name(alias))) return false;
  Entry &entry = table.entries[place];
  set_form(entry, Form::alias);
  entry.number = static_cast<std::uint32_t>(number);
  return true;
}

// An entry new to the table, with what sorts it: the 8 bytes of its host
// name after the prefix that all the new names share, the first in the high
// byte of high.
struct Appeared {
  std::uint32_t high, low;
  int place;
};

// Names the entries that appeared, which are in byte order of their host
// names: first their own 8.3 names where free, so that no alias takes one,
// then the lowest free aliases.
bool name_appeared(Listing &table, const Appeared *appeared, int count) {
  // The names are far apart in memory in this order: each is fetched a few
  // entries ahead.
  for (int i = 0; i < count; ++i) {
    if (i + names_fetched_ahead < count)
      __builtin_prefetch(name_at(table, appeared[i + names_fetched_ahead].place));
    claim_host_name(table, appeared[i].place);
  }
  // Room in by_alias for all the aliases at once.
  int unnamed = 0;
  for (int i = 0; i < count; ++i)
    if (form_of(table.entries[appeared[i].place]) == Form::none) ++unnamed;
  bool ok = unnamed == 0 ||
            reserve(table, table.by_alias, true, table.by_alias.count + unnamed, unnamed > 1);
  for (int i = 0; ok && i < count; ++i) {
    if (i + names_fetched_ahead < count)
      __builtin_prefetch(name_at(table, appeared[i + names_fetched_ahead].place));
    if (form_of(table.entries[appeared[i].place]) == Form::none)
      ok = give_alias(table, appeared[i].place);
  }
  return ok;
}

// ---- Reading a folder ------------------------------------------------------

struct Reading {
  Listing &table;
  Appeared *appeared; // the entries new to the table
  int count, capacity;
  // The table was empty: the entries are put in by_host after the reading,
  // all at once, with room made once for all of them.
  bool all_new;
  // Two of the entries put in at once have names equal without regard to
  // case.
  bool twins;
};

bool take_entry(void *context, const host::Entry &found) {
  Reading &reading = *static_cast<Reading *>(context);
  Listing &table = reading.table;
  // A table that was empty finds nothing: the names are hashed when they
  // are indexed, all at once.
  std::uint32_t hash = reading.all_new ? 0 : hash_name(found.name);
  int place = reading.all_new ? -1 : find_hashed(table, found.name, hash);
  if (place >= 0) {
    Entry &entry = table.entries[place];
    entry.seen = 1;
    entry.kind = static_cast<std::uint32_t>(found.kind);
    entry.hidden = found.hidden ? 1 : 0;
    // One left without a name when memory ran out is named as if it appeared.
    if (form_of(entry) != Form::none) return true;
  }
  if (!room_for_one(reading.appeared, reading.count, reading.capacity, 64)) return false;
  if (place < 0)
    place = reading.all_new ? add_entry(table, found.name, found.kind, found.hidden)
                            : add_indexed(table, found.name, hash, found.kind, found.hidden);
  if (place < 0) return false;
  reading.appeared[reading.count++] = Appeared{0, 0, place};
  return true;
}

// Puts the entries of a reading into an empty table in by_host. A host name
// listed twice (as a folder changing under the reading may give it) is one
// entry. False, with none of them left, when memory runs out.
bool index_all(Reading &reading) {
  Listing &table = reading.table;
  if (!reserve(table, table.by_host, false, table.count, true)) {
    for (int i = 0; i < reading.count; ++i) free_place(table, reading.appeared[i].place);
    table.count = 0;
    reading.count = 0;
    return false;
  }
  int kept = 0;
  for (int i = 0; i < reading.count; ++i) {
    const Appeared &appeared = reading.appeared[i];
    const char *name = name_at(table, appeared.place);
    std::uint32_t hash = hash_name(name);
    if (find_hashed(table, name, hash, &reading.twins) >= 0) {
      free_place(table, appeared.place);
      --table.count;
      continue;
    }
    put(table.by_host, appeared.place, hash);
    reading.appeared[kept++] = appeared;
  }
  reading.count = kept;
  return true;
}

// Sorts the entries that appeared by their host names in byte order: by the
// 8 bytes after the prefix they share, and only where those are equal by the
// rest, so that names alike in their first characters cost little.
void sort_appeared(const Listing &table, Appeared *appeared, int count) {
  if (count < 2) return;
  const char *first = name_at(table, appeared[0].place);
  std::size_t shared = std::strlen(first);
  for (int i = 1; i < count && shared > 0; ++i) {
    const char *name = name_at(table, appeared[i].place);
    std::size_t same = 0;
    while (same < shared && name[same] == first[same]) ++same;
    shared = same;
  }
  for (int i = 0; i < count; ++i) {
    const char *rest = name_at(table, appeared[i].place) + shared;
    std::uint64_t key = 0;
    int taken = 0;
    for (; taken < 8 && rest[taken] != '\0'; ++taken)
      key = key << 8 | static_cast<unsigned char>(rest[taken]);
    if (taken > 0 && taken < 8) key <<= 8 * (8 - taken);
    appeared[i].high = static_cast<std::uint32_t>(key >> 32);
    appeared[i].low = static_cast<std::uint32_t>(key);
  }
  std::sort(appeared, appeared + count, [&table, shared](const Appeared &a, const Appeared &b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    // Equal keys that end within their 8 bytes are equal names.
    if ((a.low & 0xFF) == 0) return false;
    return std::strcmp(name_at(table, a.place) + shared + 8, name_at(table, b.place) + shared + 8) <
           0;
  });
}

// Gives the entries put into an empty table at once their own 8.3 names,
// when no two of them are case twins: then no two of those names are the
// same, and none is taken yet, so neither the byte order nor a lookup
// decides them. Leaves the others in reading.appeared, in their order, for
// aliases.
void give_own_names(Reading &reading) {
  if (!reading.all_new || reading.twins) return;
  int left = 0;
  for (int i = 0; i < reading.count; ++i) {
    int place = reading.appeared[i].place;
    if (is_short_name(name_at(reading.table, place)))
      give_own(reading.table, place);
    else
      reading.appeared[left++] = reading.appeared[i];
  }
  reading.count = left;
}

// Reads dir into its table: the entries gone are taken out, those that
// appeared are named. False when the folder could not be read whole (its
// entries then all stay, and those that appeared wait unnamed for a whole
// reading, so that they are named as they would have been) or memory ran
// out.
bool read_folder(Listing &table, const char *dir) {
  for (int place = 0; place < table.top; ++place) table.entries[place].seen = 0;
  Reading reading{table, nullptr, 0, 0, table.count == 0, false};
  bool whole = host::list_folder(dir, take_entry, &reading);
  if (reading.all_new && !index_all(reading)) whole = false;
  for (int place = 0; whole && place < table.top; ++place)
    if (table.entries[place].used != 0 && table.entries[place].seen == 0)
      remove_entry(table, place);
  if (whole) give_own_names(reading);
  sort_appeared(table, reading.appeared, reading.count);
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
  std::uint32_t hash = hash_name(added);
  if (find_hashed(table, added, hash) >= 0) return true;
  char path[host::path_size];
  host::Status status;
  bool known =
      host::join(path, dir, added) && host::status(path, false, status) == host::Found::yes;
  int place = add_indexed(table, added, hash, known ? status.kind : host::Kind::unknown,
                          known && status.hidden);
  if (place < 0) return false;
  bool ok;
  if (claim_own(table, place, dos_name, ok)) return true;
  const Appeared appeared{0, 0, place};
  return ok && name_appeared(table, &appeared, 1);
}

// The service call under way on this thread that keeps a folder's status.
thread_local FolderMemo *call_memo = nullptr;

// The folder's status, when it is a folder.
bool folder_status(const char *dir, host::Status &status) {
  FolderMemo *memo = call_memo;
  if (memo != nullptr && memo->held && std::strcmp(memo->dir, dir) == 0) {
    status = memo->status;
    return true;
  }
  if (host::status(dir, true, status) != host::Found::yes || status.kind != host::Kind::folder)
    return false;
  std::size_t length = std::strlen(dir);
  if (memo != nullptr && length < sizeof memo->dir) {
    std::memcpy(memo->dir, dir, length + 1);
    memo->status = status;
    memo->held = true;
  }
  return true;
}

bool is_current(const Listing &table, const host::Status &status) {
  return table.trusted && table.changed == status.changed;
}

// The first entry equal to text without regard to case in byte order of
// the host names, or negative.
int first_folded(const Listing &table, const char *text) {
  const EntryIndex &index = table.by_host;
  if (index.slots == nullptr) return -1;
  int best = -1;
  std::uint32_t hash = hash_name(text);
  for (std::uint32_t at = home_of(index, hash); index.slots[at] != 0; at = after(index, at)) {
    if (!may_be(index.slots[at], hash)) continue;
    int place = place_in(index.slots[at]);
    const char *name = name_at(table, place);
    if (compare_folded(name, text) != 0) continue;
    if (best < 0 || std::strcmp(name, name_at(table, best)) < 0) best = place;
  }
  return best;
}

// The answer of a table to find_in_folder.
host::Found answer(const Listing *listing, const char *component, char *name) {
  // Without a table (the folder could not be read, or memory ran out) no
  // one can tell.
  if (listing == nullptr) return host::Found::unknown;
  int found = find_entry(*listing, component);
  if (found < 0) return host::Found::no;
  const char *host_name = name_at(*listing, found);
  std::memcpy(name, host_name, std::strlen(host_name) + 1);
  return host::Found::yes;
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

const char *host_name_of(const Listing &listing, int place) {
  return listing.entries[place].used != 0 ? name_at(listing, place) : nullptr;
}

bool dos_name_at(const Listing &listing, int place, DosName dos_name) {
  make_dos_name(listing, place, dos_name);
  return dos_name[0] != '\0';
}

int owner_of(const Listing &listing, const char *dos_name) {
  if (std::strlen(dos_name) >= dos_name_size) return -1;
  return owner_hashed(listing, dos_name, hash_name(dos_name));
}

host::Found find_in_folder(const char *dir, const char *component, char *name) {
  host::Status status;
  bool is_folder = folder_status(dir, status);
  bool listed;
  {
    SharedHolding hold(tables_lock);
    const Listing *table = is_folder ? table_of(status.id) : nullptr;
    if (table != nullptr && is_current(*table, status)) return answer(table, component, name);
    listed = table != nullptr;
  }
  if (listed || !host::finds_exact_names()) {
    Holding hold(tables_lock);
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

FolderMemo::FolderMemo() : outer(call_memo), held(false), status{}, dir{} {
  call_memo = this;
}

FolderMemo::~FolderMemo() {
  call_memo = outer;
}

DirState before_change(const char *dir) {
  DirState state;
  state.known = folder_status(dir, state.status);
  return state;
}

void after_change(const char *dir, const DirState &before, const char *removed, const char *added,
                  const char *dos_name) {
  // Whatever folder was changed, the status kept may be gone by now.
  if (call_memo != nullptr) call_memo->held = false;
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

int find_host_name(const Listing &listing, const char *name) {
  return find_hashed(listing, name, hash_name(name));
}

int find_entry(const Listing &listing, const char *component) {
  int named = owner_of(listing, component);
  if (named >= 0) return named;
  int exact = find_host_name(listing, component);
  if (exact >= 0) return exact;
  int folded = first_folded(listing, component);
  if (folded >= 0) return folded;
  if (std::strlen(component) >= dos_name_size) return -1;
  DosName wanted;
  short_name_of(component, wanted);
  return owner_of(listing, wanted);
}

bool exact_names_hold() {
  return !exact_names_broken.load(std::memory_order_relaxed);
}

bool dos_name_free(const Listing &listing, const char *name) {
  if (std::strlen(name) >= dos_name_size) return true;
  DosName wanted;
  short_name_of(name, wanted);
  return owner_of(listing, wanted) < 0;
}

bool dos_name_for(const char *dir, const char *name, DosName dos_name) {
  if (listing_of(dir) == nullptr) return false;
  host::Status status;
  Listing *table = folder_status(dir, status) ? table_of(status.id) : nullptr;
  if (table == nullptr) return false;
  if (is_short_name(name)) {
    short_name_of(name, dos_name);
    if (owner_of(*table, dos_name) < 0) return true;
  }
  int number;
  return lowest_alias(table->families, TakenNames{table, is_taken}, name, false, dos_name, number);
}

} // namespace dos::layer
