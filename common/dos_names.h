// DOS names of host entries: which host names are valid 8.3 names, and the
// short aliases "PREFIX~N.EXT" given to the others. No host call is made.
#pragma once

namespace dos::layer {

// A DOS name: base, dot, extension, terminator.
constexpr int dos_name_size = 13;
using DosName = char[dos_name_size];

// Whether name already is a valid 8.3 name.
bool is_short_name(const char *name);
// Gives each of count host names, which are in byte order, its DOS name:
// unique, the 8.3 names in capitals, aliases for the rest. False when memory
// runs out.
bool assign_dos_names(const char *const *names, int count, DosName *dos_names);

// The entries of a listing found by their DOS names: an open-addressed table
// of entry indices.
struct DosIndex {
  int *slots; // entry index + 1, or 0 when empty
  unsigned mask;
};
// Builds index over the count DOS names (replacing what it held); false when
// memory runs out.
bool index_dos_names(const DosName *dos_names, int count, DosIndex &index);
// After dos_names[at] was put in (the later ones moved up by one, count
// entries now): the index follows. False when memory runs out.
bool index_inserted(DosIndex &index, const DosName *dos_names, int count, int at);
// Before dos_names[at] is taken out (the later ones to move down by one).
void index_removing(DosIndex &index, const DosName *dos_names, int at);
// The entry whose DOS name is name (in capitals), or negative.
int find_dos_name(const DosIndex &index, const DosName *dos_names, const char *name);
void drop_dos_index(DosIndex &index);

} // namespace dos::layer
