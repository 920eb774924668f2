// The directory search: the regular, not hidden files of one directory whose
// DOS names match a name part, taken once and handed out in DOS-name order.
#include "common/dos_paths.h"
#include "common/folder_names.h"
#include "common/letters.h"
#include "common/wildcards.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace dos {
namespace {

// The searches still running; a FindResult names its search by a number
// that also tells which slot holds it.
constexpr int search_slots = 4;

// One name a search found, packed: its up to 12 characters, four in each
// part with the first in the high byte and zeros after its end, so that the
// names sort as numbers in the order strcmp gives them.
struct FoundName {
  std::uint32_t part[3];
};

// Packs a DOS name, or a host name that is its DOS name in another case.
FoundName pack(const char *name) {
  FoundName found{};
  for (int i = 0; i < layer::dos_name_size - 1 && name[i] != '\0'; ++i)
    found.part[i / 4] |= static_cast<std::uint32_t>(static_cast<unsigned char>(upper(name[i])))
                         << (24 - 8 * (i % 4));
  return found;
}

void unpack(const FoundName &found, char *dos_name) {
  for (int i = 0; i < layer::dos_name_size - 1; ++i)
    dos_name[i] = static_cast<char>(found.part[i / 4] >> (24 - 8 * (i % 4)));
  dos_name[layer::dos_name_size - 1] = '\0';
}

bool comes_before(const FoundName &a, const FoundName &b) {
  if (a.part[0] != b.part[0]) return a.part[0] < b.part[0];
  if (a.part[1] != b.part[1]) return a.part[1] < b.part[1];
  return a.part[2] < b.part[2];
}

struct Search {
  int number = -1;
  int count = 0;
  FoundName *names = nullptr;
};

Search searches[search_slots];
int next_number = 0;

// The attribute bits a search may carry beyond those of plain files.
constexpr int attr_hidden = 0x02;
constexpr int attr_label = 0x08;
constexpr int attr_folders = 0x10;

// Whether the entry at place is found with the attribute: a regular file
// (or a link to one); a hidden one only with the hidden bit, and a folder
// (or a link to one) only with the folder bit. Devices, FIFOs, sockets and
// dangling links never are, nor a link that the user the run is for does not
// own: another user's link could lead the run to anything it may read.
bool is_found(const char *dir, const layer::Listing &listing, int place, int attribute) {
  const layer::Entry &entry = listing.entries[place];
  if (entry.hidden != 0 && (attribute & attr_hidden) == 0) return false;
  auto kind = static_cast<host::Kind>(entry.kind);
  if (kind == host::Kind::link || kind == host::Kind::unknown) {
    char path[host::path_size];
    host::Status status;
    bool known = host::join(path, dir, layer::host_name_of(listing, place)) &&
                 host::status(path, false, status) == host::Found::yes;
    if (known && status.kind == host::Kind::link)
      known = status.own && host::status(path, true, status) == host::Found::yes;
    kind = known ? status.kind : host::Kind::other;
  }
  if (kind == host::Kind::file) return true;
  return kind == host::Kind::folder && (attribute & attr_folders) != 0;
}

// Takes the names of the files found into search, in DOS-name order.
bool take_found_files(const char *dir, const char *name_part, int attribute, Search &search) {
  const layer::Listing *listing = layer::listing_of(dir);
  if (listing == nullptr) return false;
  layer::Pattern pattern;
  layer::compile_pattern(name_part, pattern);
  layer::DosName only;
  if (layer::single_name(pattern, only)) {
    // One name, found at once: a run of many such file specifications costs
    // no reading of the whole folder for each.
    int place = layer::owner_of(*listing, only);
    if (place < 0 || !is_found(dir, *listing, place, attribute)) return false;
    search.names = static_cast<FoundName *>(allocate(sizeof(FoundName)));
    if (search.names == nullptr) return false;
    search.names[search.count++] = pack(only);
    return true;
  }
  search.names = static_cast<FoundName *>(
      allocate(sizeof(FoundName) * (static_cast<std::size_t>(listing->count) + 1)));
  if (search.names == nullptr) return false;
  for (int place = 0; place < listing->top; ++place) {
    const layer::Entry &entry = listing->entries[place];
    if (entry.used == 0) continue;
    // An own DOS name is the host name in capitals: the pattern matches it
    // and it is packed as it is, without being made.
    const char *host_name = layer::host_name_of(*listing, place);
    layer::DosName name;
    const char *dos_name = host_name;
    if (layer::form_of(entry) != layer::Form::own) {
      if (!layer::dos_name_at(*listing, place, name)) continue;
      dos_name = name;
    }
    if (!layer::pattern_matches(pattern, dos_name) || !is_found(dir, *listing, place, attribute))
      continue;
    search.names[search.count++] = pack(dos_name);
  }
  // DOS names are unique in a folder, so the order is total.
  std::sort(search.names, search.names + search.count, comes_before);
  return search.count > 0;
}

void give(const Search &search, FindResult &result) {
  unpack(search.names[result.next], result.name);
  ++result.next;
}

} // namespace

bool find_first(const char *spec, int attribute, FindResult &result) {
  result.search = -1;
  result.next = 0;
  result.name[0] = '\0';
  // The volume label is all such a search finds, and there is none.
  if ((attribute & attr_label) != 0) return false;
  std::size_t length = std::strlen(spec);
  if (length > static_cast<std::size_t>(max_path)) return false;
  const char *start = layer::after_drive(spec);
  const char *name_part = layer::last_component(spec);
  if (name_part[0] == '\0') return false;
  for (const char *c = start; c < name_part; ++c)
    if (*c == '*' || *c == '?') return false;
  char dir[host::path_size];
  if (!layer::resolve_directory(spec, static_cast<int>(name_part - spec), dir)) return false;

  Search &search = searches[next_number % search_slots];
  release(search.names);
  search = Search{};
  if (!take_found_files(dir, name_part, attribute, search)) {
    release(search.names);
    search = Search{};
    return false;
  }
  search.number = next_number;
  next_number = next_number == 1 << 30 ? 0 : next_number + 1;
  result.search = search.number;
  give(search, result);
  return true;
}

bool find_next(FindResult &result) {
  if (result.search < 0) return false;
  Search &search = searches[result.search % search_slots];
  if (search.number != result.search || result.next < 0 || result.next >= search.count)
    return false;
  give(search, result);
  return true;
}

} // namespace dos
