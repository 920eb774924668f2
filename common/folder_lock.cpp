// Folder locks: the folder of a DOS path resolved here, and locked by the
// host (host::lock_folder).
#include "common/dos_paths.h"
#include "common/tuning.h"

namespace dos {

FolderLock lock_folder(const char *dos_path) {
  host::unlock_folder();
  char dir[host::path_size];
  const char *last;
  if (!layer::resolve_parent(dos_path, dir, &last)) return FolderLock::unavailable;
  return host::lock_folder(dir, layer::folder_lock_wait_ms);
}

void unlock_folder() {
  host::unlock_folder();
}

} // namespace dos
