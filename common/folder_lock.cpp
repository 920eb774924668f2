// Folder locks: the folder of a DOS path resolved here, and locked by the
// host (host::lock_folder).
#include "common/dos_paths.h"

namespace dos {

bool lock_folder(const char *dos_path) {
  host::unlock_folder();
  char dir[host::path_size];
  const char *last;
  return layer::resolve_parent(dos_path, dir, &last) && host::lock_folder(dir);
}

void unlock_folder() {
  host::unlock_folder();
}

} // namespace dos
