// The host interface: the few calls of the operating system that the shared
// parts of the services layer make. Each platform folder (common/linux/,
// common/win32/) implements this header; everything else of the layer that
// decides names, paths and folders lives in common/ and is written once.
//
// Host paths are the host's own spelling of a path, at most max_path
// characters. "" stands for the current folder. The shared code builds them
// only with start_folder and join, from names that listings gave or that
// is_host_name accepted. None of these calls writes a message; each retries
// what the host interrupts.
//
// What a host needs: a listing of a folder with each entry's kind (readdir;
// FindFirstFileExW), the status of a path with an identity that stays with
// the file (statx; GetFileInformationByHandle), files opened, read, written,
// synced and closed, a temporary that takes its name without replacing
// (O_TMPFILE and linkat; a hidden name, FlushFileBuffers and MoveFileExW
// without MOVEFILE_REPLACE_EXISTING), a rename and a link that never
// replace, and the removal of an entry.
#pragma once

#include "common/dos.h"

#include <cstddef>
#include <cstdint>

namespace dos::host {

// A host path with its terminator.
constexpr int path_size = max_path + 1;
// One host name (one component of a host path) with its terminator.
constexpr int name_size = 256;

// ---- Paths -----------------------------------------------------------------

// The host folder a DOS path starts from, in out (path_size bytes), given
// its drive ("C:" or empty, as drive and drive_length) and whether the rest
// begins with a backslash (absolute). False when there is no such folder.
bool start_folder(const char *drive, int drive_length, bool absolute, char *out);
// The host path of the entry called name in dir, in out (path_size bytes;
// out may be dir). False when it would be longer than max_path.
bool join(char *out, const char *dir, const char *name);
// Whether text can be one component of a host path: not empty, shorter than
// name_size, no separator of the host in it.
bool is_host_name(const char *text);
// Whether the host finds an entry only by its exact name, so that a typed
// name it finds is that entry's own name. Windows also finds an entry by its
// name in another case and by a short name of its volume, which the layer
// never takes for the entry's name: there every name is looked up in the
// folder's listing.
bool finds_exact_names();

// ---- Identities and status -------------------------------------------------

// Which file or folder a path names, as the host tells them apart: equal ids
// name the same file, however it is reached. The fields mean nothing to the
// shared code; generation tells apart files that reuse a number (a birth
// time, or a sequence number), and is 0 where the host has none. The layer
// hands them on as they are (dos::file_identity).
using FileId = dos::FileId;

enum class Kind : unsigned char { unknown, file, folder, link, other };

// A time on the host's clock of change stamps, in units of its own. Only
// compared: equal stamps mean no change, a smaller one is earlier.
using Stamp = std::int64_t;

struct Status {
  Kind kind;
  bool read_only; // the host refuses to write or delete it as DOS would
  bool hidden;    // the host's rule for hidden entries (named, never found)
  bool own;       // owned by the user the process runs as (always, on a host without owners)
  unsigned mode;  // permission bits as POSIX spells them (0644, ...)
  unsigned links; // how many names the file has
  FileId id;
  Stamp changed; // when the entries of a folder, or a file's data, last changed
};

enum class Found { yes, no, unknown };

// The status of path; with follow_links, of what a link names. Found::no
// only when nothing is there; Found::unknown when the host could not tell.
Found status(const char *path, bool follow_links, Status &out);

// Now, on the clock of the stamps, as coarse as the stamps themselves are:
// a change made after a reading shows as a stamp later than this.
Stamp stamp_clock();

// Ends the process at once with status, as a kill would: nothing is flushed
// or closed, and no other thread of it runs on. The fault build's crash.
[[noreturn]] void end_at_once(int status);

// ---- Listing a folder ------------------------------------------------------

struct Entry {
  const char *name; // its host name, valid during the call only
  Kind kind;        // Kind::unknown when the listing does not tell
  bool hidden;      // the host's rule for hidden entries
};
// Called once per entry of a folder, "." and ".." left out; false stops
// the listing.
using EntrySink = bool (*)(void *context, const Entry &entry);
// Lists the entries of the folder dir in the host's order. False when the
// folder cannot be read whole, or the sink stopped it.
bool list_folder(const char *dir, EntrySink sink, void *context);
// ---- Files -----------------------------------------------------------------
//
// start_folder, join, is_host_name, open_reading, read_file, identity,
// seek_file and close_file of a file open for reading may be
// called from several threads
// at once (dos.h tells when); the others only on the main thread.

// An open file of the host; no_file for none.
using File = std::intptr_t;
constexpr File no_file = -1;

// Opens an existing regular file for reading, never waiting for a writer:
// no_file for a folder, a FIFO, a device or anything else. size is its size
// in bytes, where a short read means its end.
File open_reading(const char *path, long long &size);
// Opens an existing list file for reading, or with append for writing at
// its end: a regular file only, reached through a symbolic link only where
// the user running the program owns that link, and never waiting for a
// writer or reader (a FIFO). size is its size in bytes.
File open_list(const char *path, bool append, long long &size);
// Creates a file for writing at its end with the permission bits mode (the
// host's usual ones when negative), exclusively: no_file when path names any
// entry, a dangling link included.
File create_appending(const char *path, int mode);

// Lets the process hold up to wanted files open besides those it holds for
// itself, as far as the host allows (raising its own limit where it may, and
// making room for them at once); how many that is, at least 1. Called on the
// main thread before the layer's sync thread starts.
int allow_open_files(int wanted);

// Whether the process can open count more files now (at most 8), as far as
// its limit on open files tells.
bool can_open_files(int count);

// Up to size bytes: the count, 0 at the end, negative on an error.
long read_file(File file, char *buffer, std::size_t size);
// The identity of an open file.
bool identity(File file, FileId &id);
// Moves the position of an open file to offset bytes from its start.
bool seek_file(File file, long long offset);
// Writes all of data; false on any failure, a short write included.
bool write_file(File file, const char *data, std::size_t length);
// Waits until what was written is on the disk.
bool sync_file(File file);
// Waits until what was written to each of count files is on the disk, and
// the changes of names made so far in each of folder_count folders, all of
// them together where the host can do that at less cost than one by one;
// good[i] tells whether that holds for files[i], folders_good whether it
// holds for every folder. Called from the layer's sync thread, while the
// main thread goes on with other files.
void sync_files(const File *files, bool *good, int count, const char (*folders)[path_size],
                int folder_count, bool &folders_good);
// False when the host reports an error of a write it had not finished.
bool close_file(File file);

// A new file written beside the name it is to take. Unnamed where the host
// allows it (name then is ""), so that a process killed before the name is
// given leaves nothing; else under a hidden name in the same folder that
// listings of others may show but nothing of this process takes for a file.
struct Temp {
  char name[path_size]; // its host path, or ""
};
// Creates a temporary in the folder dir, exclusively, never through a link,
// with the permission bits mode (the host's usual ones when negative):
// unnamed when named is false, no_file then where the host cannot make one;
// else under a hidden name.
File create_temp(const char *dir, Temp &temp, bool named, int mode);
// An unnamed temporary made ahead in the folder dir, on any thread, for a
// later take_unnamed, with the permission bits mode (the umask may take some
// away); made_mode is the bits it has. no_file where the host cannot make one.
File make_unnamed(const char *dir, int mode, int &made_mode);
// Takes file, which make_unnamed made, as what create_temp(dir, temp, false,
// mode) would have given for mode (not negative); no_file (and file closed)
// when it cannot.
File take_unnamed(File file, int made_mode, Temp &temp, int mode);
// Closes a temporary written to its end; when keep, it takes the name path
// unless path names an entry by then (nothing is ever replaced). Nothing of
// the temporary is left otherwise. True when it took the name.
bool settle_temp(File file, const Temp &temp, const char *path, bool keep);

// Owner, group and extended attributes (which carry POSIX ACLs) handed on to
// the file that takes another's place: the new text of a file renamed away,
// and a file restored from its backup. Each is set as far as the process may
// set it; what it may not set is left as the host made it, and a host without
// such things does nothing.
//
// Gives the file open as to the owner, group and extended attributes of the
// file open as from.
void copy_ownership(File to, File from);
// Records that this process moved the file at host path path, whose
// identity (of what it names, when it is a link) is moved, to moved_to.
void note_moved(const char *path, const char *moved_to, const FileId &moved);
// Gives the file open as to the owner, group and extended attributes of the
// file last moved away from path, while that file is still where it went:
// taken from one of the count files open that is that very file, where there
// is one, else opened again.
void take_ownership_of_moved(File to, const char *path, const File *open, int count);

// Closes a temporary written to its end and synced, and puts it under path
// in place of the file whose identity is expected, in one step, so that path
// never names nothing meanwhile. When path names anything else by then, that
// is left as it is. Nothing of the temporary is left unless it took the name.
bool replace_with_temp(File file, const Temp &temp, const char *path, const FileId &expected);
// Waits until the changes of names in the folder dir are on the disk.
bool sync_folder(const char *dir);

// Moves the entry from to the name to unless to names an entry. A link is
// moved as itself.
bool rename_new(const char *from, const char *to);
// Gives the file from the second name to unless to names an entry.
bool link_new(const char *from, const char *to);
// Gives the file open as file, which is at from, the second name to unless
// to names an entry: that very file, whatever from names by then.
bool link_file(File file, const char *from, const char *to);
// Removes the entry path (a link as itself).
bool remove_entry(const char *path);

// ---- Folder locks ----------------------------------------------------------

// Takes an exclusive lock on the host folder dir, as dos::lock_folder tells,
// releasing the one held first, and waiting at most wait_ms for it.
FolderLock lock_folder(const char *dir, int wait_ms);
// Releases the folder lock held, if any.
void unlock_folder();

} // namespace dos::host
