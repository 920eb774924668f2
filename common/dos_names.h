// DOS names of host entries: which host names are valid 8.3 names, and the
// short aliases "PREFIX~N.EXT" given to the others. No host call is made.
#pragma once

#include <cstdint>

namespace dos::layer {

// A DOS name: base, dot, extension, terminator.
constexpr int dos_name_size = 13;
using DosName = char[dos_name_size];

// Whether name already is a valid 8.3 name.
bool is_short_name(const char *name);
// A valid 8.3 name in capitals.
void short_name_of(const char *name, DosName dos_name);

// The DOS names taken in one folder, each with the entry it names (a number
// the caller gives), and for each family of aliases (one prefix, extension
// and count of digits) the numbers that may be free: a counter below which
// every number was taken when it passed, and a heap of the numbers given
// back below it since. The lowest free alias then costs O(log n) amortised.
struct NameSlot;
struct Family;
struct NameTable {
  NameSlot *slots = nullptr;
  std::uint32_t mask = 0;
  int count = 0;
  Family *families = nullptr;
  std::uint32_t family_mask = 0;
  int family_count = 0;
};

// The entry that dos_name (in capitals) names, or negative.
int owner_of(const NameTable &table, const char *dos_name);
// Gives the free dos_name to entry; false when memory runs out.
bool claim(NameTable &table, const char *dos_name, int entry);
// Frees dos_name; its number goes back to its family.
void release(NameTable &table, const char *dos_name);
// The lowest free alias of host_name, in alias; with take it is claimed for
// entry. False when memory runs out.
bool lowest_alias(NameTable &table, const char *host_name, bool take, int entry, DosName alias);
void drop(NameTable &table);

// Gives each of count host names, which are in byte order, its DOS name as a
// folder read for the first time gives them: unique, the 8.3 names in
// capitals (of case twins the first in byte order), then aliases in byte
// order, each the lowest free one. False when memory runs out.
bool assign_dos_names(const char *const *names, int count, DosName *dos_names);

} // namespace dos::layer
