// A folder's table of DOS names: the entries of one host folder with their
// DOS names, read through the host interface and kept for the whole run.
//
// A folder's first reading in a run gives its entries their DOS names as
// assign_dos_names does. From then on an entry keeps its DOS name while it
// exists; an entry this process creates or renames takes the DOS name it was
// created or renamed under (when that is a valid 8.3 name and free); an entry
// that appears otherwise takes its 8.3 name when that is valid and free, else
// the lowest free alias; the name of an entry that is gone is free at once.
// Each change costs O(1) amortised, an alias O(log n).
//
// An entry takes 8 bytes besides its host name: a DOS name is not stored but
// made when needed from the host name, which it is in capitals or whose
// alias it is by its number. Only a DOS name of neither form is kept, after
// the host name.
#pragma once

#include "common/dos_names.h"
#include "common/host.h"

namespace dos::layer {

// How an entry's DOS name is had.
enum class Form : unsigned { none, own, alias, kept };

struct Entry {
  std::uint32_t name;        // where its host name is in the names; a free place's next one
  std::uint32_t number : 24; // the alias number of Form::alias
  std::uint32_t form : 2;    // Form
  std::uint32_t kind : 3;    // host::Kind
  std::uint32_t hidden : 1;
  std::uint32_t seen : 1; // by the reading under way
  std::uint32_t used : 1; // 0 for a free place
};

inline Form form_of(const Entry &entry) {
  return static_cast<Form>(entry.form);
}
inline void set_form(Entry &entry, Form form) {
  entry.form = static_cast<std::uint32_t>(form);
}

// Entry numbers found by a hash of their names, in an open-addressed array
// of any size.
struct EntryIndex {
  std::uint32_t *slots; // entry + 1, or 0 when empty
  std::uint32_t capacity;
  int count;
};

struct Listing {
  host::FileId folder;
  host::Stamp changed; // the folder's stamp when the table was last current
  // The stamp predates the reading, so that any later change shows as a new
  // stamp.
  bool trusted;
  // This process changed the folder where the table was not current: it is
  // read again, and the stamp that moved last is this process's.
  bool changed_here;
  // An entry has a DOS name of the form of an alias that no family gave
  // (its own host name, or a name it was made under): until then the
  // families alone tell which aliases are free.
  bool aliases_outside;
  Entry *entries; // entries[0, top), free places among them
  int top, capacity, count, free_place;
  // The host names, each with its terminator (and a kept DOS name after it).
  char *names;
  std::uint32_t names_used, names_capacity;
  // Every entry by its host name without regard to case; so also an entry
  // whose DOS name is its own host name in capitals.
  EntryIndex by_host;
  // The entries whose DOS names are aliases or kept, by their DOS names.
  EntryIndex by_alias;
  Families families;
};

// The table of a host folder, read again when the folder may have changed
// since. Null when it cannot be read. Valid until the next call of
// listing_of or after_change.
const Listing *listing_of(const char *dir);
// The table of a host folder when it is current without a reading, else
// null; listed tells whether the folder has a table at all.
const Listing *cached_listing(const char *dir, bool *listed = nullptr);

// The host name of the entry at place, or null for a free place; valid
// until the table changes.
const char *host_name_of(const Listing &listing, int place);
// The DOS name of the entry at place; false (and "") when it has none yet.
bool dos_name_at(const Listing &listing, int place, DosName dos_name);
// The entry that dos_name (in capitals) names, or negative.
int owner_of(const Listing &listing, const char *dos_name);

// The host name in the host folder dir of the entry that the DOS path
// component names (as find_entry finds it), in name: Found::no when none is
// there, Found::unknown when that cannot be told (the host could not tell,
// or the folder's table could not be had). A current table answers at once;
// a folder without a table yet is first asked for the exact host name, on a
// host that finds only exact names, since a first reading would give that
// entry the same answer. Several threads may call it at once: the host is
// asked outside the tables' lock, so that they do not wait on each other's
// calls to the host.
host::Found find_in_folder(const char *dir, const char *component, char *name);

// A service call of the main thread that looks up and changes names in a
// folder asks for its status several times before it changes it: while one
// of these lives on a thread, the status of the folder last asked for is
// taken once and handed on to each lookup, until this process changes a
// folder (after_change). It lives for one service call only, so that a
// folder that others change between two calls is seen at the next one.
struct FolderMemo {
  FolderMemo();
  ~FolderMemo();
  FolderMemo(const FolderMemo &) = delete;
  FolderMemo &operator=(const FolderMemo &) = delete;
  FolderMemo *outer;
  bool held;
  host::Status status;
  char dir[host::path_size];
};

// A folder's state just before this process changes it.
struct DirState {
  bool known;
  host::Status status;
};
DirState before_change(const char *dir);
// After this process removed the entry removed and added the entry added
// (either may be null) in dir, added under the DOS name dos_name (null or ""
// when it has none of its own): the table follows the change, and is read
// again on its next use when it was not current before it.
void after_change(const char *dir, const DirState &before, const char *removed, const char *added,
                  const char *dos_name);

// The entry a DOS path component names: the one whose DOS name it is (in
// capitals), else its exact host name, else a host name equal without
// regard to case (first in byte order), else the DOS name it is without
// regard to case. Negative when none does. The first rule changes nothing
// in a folder named as its first reading names it, where the entry of a DOS
// name is also the one the host-name rules find; it keeps a DOS name to its
// entry when a case twin or a name like an alias appeared since.
int find_entry(const Listing &listing, const char *component);
// The entry with exactly this host name, or negative.
int find_host_name(const Listing &listing, const char *name);
// True while every host name in capitals that is a valid 8.3 name is also
// its entry's DOS name, in every folder of the run: then a path spelled
// exactly as on the host leads to the entry that lookup finds. Only entries
// that appear beside a taken name break it. Safe on any thread.
bool exact_names_hold();
// Whether no entry of the listing has the DOS name name, in any case.
bool dos_name_free(const Listing &listing, const char *name);
// The DOS name an entry called name would take if it appeared in dir now;
// false when dir cannot be read.
bool dos_name_for(const char *dir, const char *name, DosName dos_name);

} // namespace dos::layer
