// The inside of the POSIX services layer: DOS names of host entries, listings
// of host directories, DOS paths resolved to host paths, and the host
// spellings of created names. Only common/posix/ (and the layer's own tests)
// include this header.
#pragma once

#include "common/dos.h"

#include <sys/stat.h>
#include <sys/types.h>

namespace dos::host {

// A host path: "" stands for the current directory.
constexpr int path_size = max_path + 1;
// One host name with its terminator.
constexpr int name_size = 256;
// A DOS name: base, dot, extension, terminator.
constexpr int dos_name_size = 13;
using DosName = char[dos_name_size];

// ---- DOS names (names.cpp) -------------------------------------------------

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

// A name part compiled into the 8 + 3 fields of the DOS wildcard rules.
struct Pattern {
  char field[11];
};
void compile_pattern(const char *name_part, Pattern &pattern);
bool pattern_matches(const Pattern &pattern, const char *dos_name);

// Letters compared without regard to case, nothing else folded.
int compare_folded(const char *a, const char *b);
char upper(char c);

// ---- Listings and paths (listing.cpp) --------------------------------------

// The entries of one host directory, "." and ".." left out.
struct NameBlock;

struct Listing {
  dev_t device;
  ino_t inode;
  struct timespec modified;
  int count;
  int capacity;           // room in names and by_folded
  const char **names;     // host names in byte order; names[i][-1] is the d_type
  const char **by_folded; // the same without regard to case, equal ones in byte order
  DosName *dos_names;     // the DOS name of names[i]
  DosIndex by_dos;
  char *pool;       // the names as read, each after its d_type
  NameBlock *added; // names this process added since
};

// The listing of a host directory, from the cache unless fresh is asked for
// or the directory changed. Null when it cannot be read. Valid until the next
// call of listing_of or after_change.
const Listing *listing_of(const char *dir, bool fresh);
// The cached listing of a host directory when it is still valid, else null.
const Listing *cached_listing(const char *dir);
// A directory's state just before this process changes it.
struct DirState {
  bool known;
  struct stat status;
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

// The host path of dir/name in out (path_size bytes); false when too long.
bool join(char *out, const char *dir, const char *name);
// The host path to hand to the host for dir: "." for the current directory.
const char *os_path(const char *host_path);

// Resolves the directory of a DOS path (drive, directories, an optional last
// backslash) given as its first length characters.
bool resolve_directory(const char *dos_path, int length, char *host_dir);
// Resolves the directory of a DOS path and gives its last component (the part
// after the last backslash or the drive). False when the directory cannot be
// resolved or the last component is empty.
bool resolve_parent(const char *dos_path, char *host_dir, const char **last);
// The host name in host_dir that a DOS path component names, in name.
bool lookup(const char *host_dir, const char *component, char *name);

// An existing entry named by a DOS path.
struct Place {
  char dir[path_size];  // its host directory
  char name[name_size]; // its host name there
  char path[path_size]; // the two joined
};
bool locate(const char *dos_path, Place &place);
// The DOS name of the entry called name in host_dir; false when the
// directory cannot be listed or holds no such entry.
bool dos_name_of(const char *host_dir, const char *name, DosName dos_name);

// ---- Host spellings of created names (spelling.cpp) ------------------------

// Where a name is to be created and with which permission bits.
struct Spelling {
  char name[name_size];
  int mode;     // permission bits, or negative for the usual ones
  int departed; // the record that gave the spelling, or negative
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
// Records an entry this process renamed away (renamed) or deleted.
void note_departed(const char *host_dir, const char *name, const char *dos_name, mode_t mode,
                   bool renamed);
// Forgets the record a spelling came from once the name is created again.
void consume_departed(const Spelling &spelling);

} // namespace dos::host
