// Owner, group and extended attributes (which carry POSIX ACLs) handed on to
// the file that takes another's place: the new text of a file renamed away,
// and a file restored from its backup. Each is set as far as the process may
// set it; what it may not set is left as the host made it.
#pragma once

namespace dos::host {

// Gives the file open as to the owner, group and extended attributes of the
// file open as from.
void copy_ownership(int to, int from);
// Records that this process moved the file at host path path to moved_to.
void note_moved(const char *path, const char *moved_to);
// Gives the file open as to the owner, group and extended attributes of the
// file last moved away from path, while that file is still where it went.
void take_ownership_of_moved(int to, const char *path);

} // namespace dos::host
