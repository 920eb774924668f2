// The directory search: the regular, not hidden files of one directory whose
// DOS names match a name part, taken once and handed out in DOS-name order.
#include "common/posix/host.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>

namespace dos {
namespace {

// The searches still running; a FindResult names its search by a number
// that also tells which slot holds it.
constexpr int search_slots = 4;

struct Search {
  int number = -1;
  int count = 0;
  host::DosName *names = nullptr;
};

Search searches[search_slots];
int next_number = 0;

// Whether entry i of the listing is found by attribute 1: a regular file, or
// a link to one, and not hidden.
bool is_found_file(const char *dir, const host::Listing &listing, int i) {
  const char *name = listing.names[i];
  if (name[0] == '.') return false;
  unsigned char type = static_cast<unsigned char>(name[-1]);
  if (type == DT_REG) return true;
  if (type != DT_LNK && type != DT_UNKNOWN) return false;
  char path[host::path_size];
  struct stat status;
  return host::join(path, dir, name) && stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

// Takes the names of the files found into search, in DOS-name order.
bool take_found_files(const char *dir, const char *name_part, Search &search) {
  const host::Listing *listing = host::listing_of(dir, true);
  if (listing == nullptr) return false;
  host::Pattern pattern;
  host::compile_pattern(name_part, pattern);
  search.names = static_cast<host::DosName *>(
      std::malloc(sizeof(host::DosName) * (static_cast<std::size_t>(listing->count) + 1)));
  if (search.names == nullptr) return false;
  for (int i = 0; i < listing->count; ++i) {
    if (!host::pattern_matches(pattern, listing->dos_names[i])) continue;
    if (!is_found_file(dir, *listing, i)) continue;
    std::memcpy(search.names[search.count++], listing->dos_names[i], host::dos_name_size);
  }
  std::qsort(search.names, static_cast<std::size_t>(search.count), sizeof(host::DosName),
             [](const void *a, const void *b) {
               return std::strcmp(static_cast<const char *>(a), static_cast<const char *>(b));
             });
  return search.count > 0;
}

void give(const Search &search, FindResult &result) {
  std::memcpy(result.name, search.names[result.next], host::dos_name_size);
  ++result.next;
}

} // namespace

bool find_first(const char *spec, int attribute, FindResult &result) {
  (void)attribute; // both programs search with attribute 1 only
  result.search = -1;
  result.next = 0;
  result.name[0] = '\0';
  std::size_t length = std::strlen(spec);
  if (length > static_cast<std::size_t>(max_path)) return false;
  const char *start = length >= 2 && spec[1] == ':' ? spec + 2 : spec;
  const char *slash = std::strrchr(start, '\\');
  const char *name_part = slash != nullptr ? slash + 1 : start;
  if (name_part[0] == '\0') return false;
  for (const char *c = start; c < name_part; ++c)
    if (*c == '*' || *c == '?') return false;
  char dir[host::path_size];
  if (!host::resolve_directory(spec, static_cast<int>(name_part - spec), dir)) return false;

  Search &search = searches[next_number % search_slots];
  std::free(search.names);
  search = Search{};
  if (!take_found_files(dir, name_part, search)) {
    std::free(search.names);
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
