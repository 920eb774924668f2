// Host spellings of the names this process creates, by the rules that keep a
// file's host name across its rename to a backup and its writing anew.
#include "common/spelling.h"

#include "common/dos_paths.h"
#include "common/folder_names.h"
#include "common/letters.h"

#include <cstdlib>
#include <cstring>

namespace dos::layer {
namespace {

// Entries this process renamed away or deleted, the newest kept.
constexpr int departed_records = 16;

struct Departed {
  bool used;
  bool renamed;
  host::FileId folder;
  unsigned mode;
  unsigned long when;
  DosName dos_name;
  char name[host::name_size];
};

Departed departed[departed_records];
unsigned long departed_clock = 0;

bool folder_id(const char *dir, host::FileId &id) {
  host::Status status;
  if (host::status(dir, true, status) != host::Found::yes || status.kind != host::Kind::folder)
    return false;
  id = status.id;
  return true;
}

// The newest record of the DOS name in the folder, or negative.
int find_departed(const host::FileId &folder, const char *dos_name) {
  int found = -1;
  for (int i = 0; i < departed_records; ++i) {
    const Departed &d = departed[i];
    if (!d.used || !(d.folder == folder)) continue;
    if (compare_folded(d.dos_name, dos_name) != 0) continue;
    if (found < 0 || d.when > departed[found].when) found = i;
  }
  return found;
}

// Whether no entry of dir has exactly this host name.
bool is_free(const char *dir, const char *name) {
  char path[host::path_size];
  host::Status status;
  return host::join(path, dir, name) && host::status(path, false, status) == host::Found::no;
}

bool has_capitals(const char *text) {
  for (; *text != '\0'; ++text)
    if (*text >= 'A' && *text <= 'Z') return true;
  return false;
}

// The length of text before its first dot.
std::size_t base_length(const char *text) {
  return std::strcspn(text, ".");
}

// Whether a and b are equal before their first dots, without regard to case.
bool same_base(const char *a, const char *b) {
  std::size_t length = base_length(a);
  if (base_length(b) != length) return false;
  for (std::size_t i = 0; i < length; ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// A rename that changes only the extension keeps the old host name's part
// before its first dot, with the new extension in lower case when the old
// name has no capitals; but only when that name gives back the DOS name asked
// for. known is false when the folder's names could not be had.
bool keep_origin_spelling(const char *dir, const host::FileId &folder, const char *last,
                          const Origin &origin, char *name, bool &known) {
  known = true;
  // The same host path is the same folder; another path may lead there too.
  host::FileId origin_folder;
  if (std::strcmp(dir, origin.dir) != 0 &&
      (!folder_id(origin.dir, origin_folder) || !(folder == origin_folder)))
    return false;
  if (!same_base(last, origin.dos_name)) return false;
  std::size_t kept = base_length(origin.name);
  const char *extension = last + base_length(last);
  if (kept == 0 || kept + std::strlen(extension) >= static_cast<std::size_t>(host::name_size))
    return false;
  std::memcpy(name, origin.name, kept);
  const bool no_capitals = !has_capitals(origin.name);
  std::size_t length = kept;
  for (const char *c = extension; *c != '\0'; ++c) name[length++] = no_capitals ? lower(*c) : *c;
  name[length] = '\0';
  if (!is_free(dir, name)) return false;
  if (compare_folded(name, last) == 0) return true;
  // The DOS name it would take as an entry appearing now.
  DosName dos_name;
  known = dos_name_for(dir, name, dos_name);
  return known && compare_folded(dos_name, last) == 0;
}

} // namespace

bool choose_spelling(const char *host_dir, const char *last, const Origin *origin,
                     Spelling &spelling) {
  spelling.name[0] = '\0';
  spelling.mode = -1;
  spelling.departed = -1;
  spelling.dos_name[0] = '\0';
  if (is_short_name(last)) short_name_of(last, spelling.dos_name);
  std::size_t length = std::strlen(last);
  if (!host::is_host_name(last)) return false;
  if (std::strcmp(last, ".") == 0 || std::strcmp(last, "..") == 0) return false;
  // Nothing is made in a folder whose names cannot be had.
  const Listing *listing = listing_of(host_dir);
  if (listing == nullptr) return false;
  const host::FileId folder = listing->folder;
  // A DOS name that names an entry is never made again, whatever the records
  // say.
  if (!dos_name_free(*listing, last)) return false;
  int record = find_departed(folder, last);
  // The owner may write it, as the new text must be written.
  if (record >= 0 && departed[record].renamed)
    spelling.mode = static_cast<int>((departed[record].mode & 0777) | 0200);
  // The host name the DOS name had comes first, so that a case twin, which
  // the host-name rules of a path would find, is not taken for it.
  if (record >= 0 && is_free(host_dir, departed[record].name)) {
    std::memcpy(spelling.name, departed[record].name, host::name_size);
    spelling.departed = record;
    return true;
  }
  if (find_entry(*listing, last) >= 0) return false;
  bool known = true;
  if (origin != nullptr &&
      keep_origin_spelling(host_dir, folder, last, *origin, spelling.name, known))
    return true;
  if (!known) return false;
  std::memcpy(spelling.name, last, length + 1);
  return true;
}

void note_departed(const host::FileId &folder, const char *name, const char *dos_name,
                   unsigned mode, bool renamed) {
  if (dos_name[0] == '\0') return;
  int slot = find_departed(folder, dos_name);
  for (int i = 0; slot < 0 && i < departed_records; ++i)
    if (!departed[i].used) slot = i;
  if (slot < 0) {
    slot = 0;
    for (int i = 1; i < departed_records; ++i)
      if (departed[i].when < departed[slot].when) slot = i;
  }
  Departed &d = departed[slot];
  d.used = true;
  d.renamed = renamed;
  d.folder = folder;
  d.mode = mode;
  d.when = ++departed_clock;
  std::memcpy(d.dos_name, dos_name, dos_name_size);
  std::strncpy(d.name, name, host::name_size - 1);
  d.name[host::name_size - 1] = '\0';
}

void consume_departed(const Spelling &spelling) {
  if (spelling.departed < 0) return;
  Departed &d = departed[spelling.departed];
  if (d.used && std::strcmp(d.name, spelling.name) == 0) d.used = false;
}

} // namespace dos::layer
