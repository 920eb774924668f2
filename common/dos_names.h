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

// Which DOS names are taken, as the caller keeps them.
struct TakenNames {
  const void *context;
  bool (*taken)(const void *context, const char *dos_name);
};

// The families of aliases of one folder (one prefix, extension and count of
// digits each) with the numbers that may be free: a counter below which
// every number was taken when it passed, and a heap of the numbers given
// back below it since. The lowest free alias then costs O(log n) amortised.
struct Family;
struct Families {
  Family *families = nullptr;
  std::uint32_t mask = 0;
  int count = 0;
  // The one-digit family of the last alias given, and the fewest digits its
  // families may still have a free number of: those below were all taken
  // then, and stay so until a name is freed.
  char open_family[16] = {};
  int open_digits = 1;
};

// The lowest free alias of host_name, in alias, and its number; with take
// the number is used up, for the caller to claim the alias. False when
// memory runs out.
bool lowest_alias(Families &families, const TakenNames &taken, const char *host_name, bool take,
                  DosName alias, int &number);
// Gives the number of a DOS name that is freed back to its family, when it
// has the form of an alias.
void alias_freed(Families &families, const char *dos_name);
void drop(Families &families);

// The alias of host_name with number, as lowest_alias makes it.
void alias_of(const char *host_name, int number, DosName alias);
// The number N when dos_name has the form "PREFIX~N.EXT" (N without a
// leading zero), else 0.
int alias_number(const char *dos_name);

// Gives each of count host names, which are in byte order, its DOS name as a
// folder read for the first time gives them: unique, the 8.3 names in
// capitals (of case twins the first in byte order), then aliases in byte
// order, each the lowest free one. False when memory runs out.
bool assign_dos_names(const char *const *names, int count, DosName *dos_names);

} // namespace dos::layer
