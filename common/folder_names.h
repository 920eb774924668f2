// A folder's table of DOS names: the entries of one host folder with their
// DOS names, read through the host interface and kept in a small cache that
// follows this process's own changes.
#pragma once

#include "common/dos_names.h"
#include "common/host.h"

namespace dos::layer {

// Names a listing holds beyond its first reading, in blocks that never move.
struct NameBlock;

// The entries of one host folder, "." and ".." left out.
struct Listing {
  host::FileId folder;
  host::Stamp changed;
  int count;
  int capacity;           // room in names and by_folded
  const char **names;     // host names in byte order; names[i][-1] is the entry's traits
  const char **by_folded; // the same without regard to case, equal ones in byte order
  DosName *dos_names;     // the DOS name of names[i]
  DosIndex by_dos;
  char *pool;       // the names as read, each after its traits
  NameBlock *added; // names this process added since
};

// The kind of an entry and whether it is hidden, kept in the byte before its
// name.
host::Kind kind_of(const char *listed_name);
bool is_hidden(const char *listed_name);

// The listing of a host folder, from the cache unless fresh is asked for
// or the folder changed. Null when it cannot be read. Valid until the next
// call of listing_of or after_change.
const Listing *listing_of(const char *dir, bool fresh);
// The cached listing of a host folder when it is still valid, else null.
const Listing *cached_listing(const char *dir);
// A folder's state just before this process changes it.
struct DirState {
  bool known;
  host::Status status;
};
DirState before_change(const char *dir);
// After this process removed the entry removed and added the entry added
// (either may be null) in dir: the cached listing follows the change when it
// was current before it, and is read again otherwise.
void after_change(const char *dir, const DirState &before, const char *removed, const char *added);
// The index of the entry a DOS path component names: its exact host name,
// else a host name equal without regard to case (first in byte order), else
// its DOS name. Negative when none does.
int find_entry(const Listing &listing, const char *component);
// The index of the entry with exactly this host name, or negative.
int find_host_name(const Listing &listing, const char *name);

} // namespace dos::layer
