// Host spellings of the names this process creates. A DOS name says nothing
// of letter case or of the long name behind an alias, so a file that is
// renamed to its backup and written anew would otherwise come back as
// "NOTES.TXT" where the user had "notes.txt".
#pragma once

#include "common/dos_names.h"
#include "common/host.h"

namespace dos::layer {

// Where a name is to be created and with which permission bits.
struct Spelling {
  char name[host::name_size];
  int mode;     // permission bits, or negative for the usual ones
  int departed; // the record that gave the spelling, or negative
  // The DOS name the entry is to take: the one asked for when that is a
  // valid 8.3 name, else "".
  DosName dos_name;
};

// The entry a rename takes away, for the rule that keeps its host spelling.
struct Origin {
  const char *dir;  // host directory
  const char *name; // host name
  const char *dos_name;
};

// Chooses the host name for creating the DOS name last in host_dir, or for
// renaming origin to it. False when last already names an entry there (and no
// spelling of this process's own claims it) or cannot be a host name.
bool choose_spelling(const char *host_dir, const char *last, const Origin *origin,
                     Spelling &spelling);
// Records an entry this process renamed away (renamed) or deleted from the
// folder whose identity is folder, with its permission bits.
void note_departed(const host::FileId &folder, const char *name, const char *dos_name,
                   unsigned mode, bool renamed);
// Forgets the record a spelling came from once the name is created again.
void consume_departed(const Spelling &spelling);

} // namespace dos::layer
