// DOS paths: the drive split off, and the rest resolved to a host path
// component by component, each looked up in its folder's listing by host
// name or DOS name.
#pragma once

#include "common/dos_names.h"
#include "common/host.h"

namespace dos::layer {

// Where a DOS path proper begins: after its drive ("C:"), if any.
inline const char *after_drive(const char *dos_path) {
  return dos_path[0] != '\0' && dos_path[1] == ':' ? dos_path + 2 : dos_path;
}

// The last component of a DOS path: what follows its last backslash, or its
// drive when it has none.
const char *last_component(const char *dos_path);

// Resolves the directory of a DOS path (drive, directories, an optional last
// backslash) given as its first length characters.
bool resolve_directory(const char *dos_path, int length, char *host_dir);
// Resolves the directory of a DOS path and gives its last component. False
// when the directory cannot be resolved or the last component is empty.
bool resolve_parent(const char *dos_path, char *host_dir, const char **last);
// The host name in host_dir that a DOS path component names, in name:
// Found::no when none is there, Found::unknown when that cannot be told (the
// host could not tell, or the folder's table could not be had).
host::Found find_name(const char *host_dir, const char *component, char *name);
// Whether find_name finds it.
bool lookup(const char *host_dir, const char *component, char *name);

// An existing entry named by a DOS path.
struct Place {
  char dir[host::path_size];  // its host directory
  char name[host::name_size]; // its host name there
  char path[host::path_size]; // the two joined
};
// As find_name; Found::unknown too when its directory cannot be resolved.
host::Found find_place(const char *dos_path, Place &place);
bool locate(const char *dos_path, Place &place);
// The DOS name of the entry called name in host_dir; false when the
// directory cannot be listed or holds no such entry.
bool dos_name_of(const char *host_dir, const char *name, DosName dos_name);

} // namespace dos::layer
