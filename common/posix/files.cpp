// Files on a POSIX host: a small table of handles, each with one fixed chunk
// that holds read-ahead data when reading and translated text when writing;
// created files written beside their name and put under it on close; rename,
// delete and restore.
#include "common/dos_paths.h"
#include "common/folder_names.h"
#include "common/posix/faults.h"
#include "common/posix/ownership.h"
#include "common/posix/posix.h"
#include "common/spelling.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace dos {
namespace {

constexpr int handle_count = 8;
// Requests smaller than a chunk are served from it; larger ones go straight
// to the host.
constexpr int chunk_size = 64 * 1024;
constexpr char ctrl_z = 0x1A;
// Files above this size are read with the host's read-ahead widened.
constexpr off_t large_file = 1 << 20;

enum class Use : unsigned char { none, reading, appending, creating };

// A name to be created: its directory, its host spelling and host path.
struct NewName {
  char dir[host::path_size];
  layer::Spelling spelling;
  char path[host::path_size];
};

struct Slot {
  Use use;
  bool failed;     // a read or write failed; the handle stays failed
  bool text_ended; // a text stream met its end or a Ctrl-Z
  bool regular;    // a regular file, where a short read means its end
  bool at_end;     // a regular file read to its end
  int fd;
  int start, end; // reading: unread bytes [start, end); writing: bytes [0, end)
  // A created file: its temporary and the name it is to appear under.
  char temp[host::path_size];
  NewName target;
};

Slot slots[handle_count];
char chunks[handle_count][chunk_size];
char copy_chunk[chunk_size];
unsigned temp_number = 0;

// The files rename_file gave their new names, by identity: device, inode and
// birth time, which a later file reusing the inode does not share. An
// open-addressed set that grows as a run renames more files.
struct FileId {
  dev_t device;
  ino_t inode;
  long long born_seconds;
  long long born_nanoseconds; // negative: the entry no longer names a file
};
FileId *renamed = nullptr;
std::size_t renamed_capacity = 0, renamed_count = 0;

bool file_id(const char *path, FileId &id) {
  struct statx status;
  if (statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &status) != 0)
    return false;
  bool born = (status.stx_mask & STATX_BTIME) != 0;
  id = FileId{makedev(status.stx_dev_major, status.stx_dev_minor), status.stx_ino,
              born ? status.stx_btime.tv_sec : 0, born ? status.stx_btime.tv_nsec : 0};
  return true;
}

// Where id is in the table, or the empty entry where it belongs.
std::size_t renamed_slot(const FileId *table, std::size_t capacity, const FileId &id) {
  std::size_t mask = capacity - 1;
  std::size_t i = (static_cast<std::size_t>(id.inode) * 0x9E3779B97F4A7C15ull ^ id.device) & mask;
  while (table[i].inode != 0 && (table[i].inode != id.inode || table[i].device != id.device ||
                                 table[i].born_seconds != id.born_seconds ||
                                 table[i].born_nanoseconds != id.born_nanoseconds))
    i = (i + 1) & mask;
  return i;
}

FileId *find_renamed(const FileId &id) {
  if (renamed_count == 0) return nullptr;
  FileId *entry = &renamed[renamed_slot(renamed, renamed_capacity, id)];
  return entry->inode != 0 ? entry : nullptr;
}

void note_renamed(const FileId &id) {
  if (id.inode == 0 || find_renamed(id) != nullptr) return;
  if (2 * (renamed_count + 1) > renamed_capacity) {
    std::size_t capacity = renamed_capacity == 0 ? 64 : renamed_capacity * 2;
    auto *table = static_cast<FileId *>(std::calloc(capacity, sizeof(FileId)));
    if (table == nullptr) return;
    for (std::size_t i = 0; i < renamed_capacity; ++i)
      if (renamed[i].inode != 0) table[renamed_slot(table, capacity, renamed[i])] = renamed[i];
    std::free(renamed);
    renamed = table;
    renamed_capacity = capacity;
  }
  renamed[renamed_slot(renamed, renamed_capacity, id)] = id;
  ++renamed_count;
}

Slot *slot_for(Handle file) {
  if (file < 0 || file >= handle_count || slots[file].use == Use::none) return nullptr;
  return &slots[file];
}

Handle free_handle() {
  for (Handle file = 0; file < handle_count; ++file)
    if (slots[file].use == Use::none) return file;
  return no_handle;
}

Handle take_handle(Handle file, int fd, Use use) {
  Slot &slot = slots[file];
  slot.use = use;
  slot.failed = slot.text_ended = slot.regular = slot.at_end = false;
  slot.fd = fd;
  slot.start = slot.end = 0;
  return file;
}

int retry_open(const char *path, int flags, mode_t mode) {
  int fd;
  do fd = ::open(path, flags | O_CLOEXEC | O_NOCTTY, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t read_some(int fd, char *buffer, std::size_t size) {
  ssize_t n;
  do n = ::read(fd, buffer, size);
  while (n < 0 && errno == EINTR);
  return n;
}

// Reads up to size bytes from the host: the count, 0 at the end of the file
// or on an error.
int read_host(Slot &slot, char *buffer, int size) {
  if (slot.failed || slot.at_end) return 0;
  ssize_t n = read_some(slot.fd, buffer, static_cast<std::size_t>(size));
  if (n < 0) slot.failed = true;
  if (n < size && slot.regular) slot.at_end = true;
  return n > 0 ? static_cast<int>(n) : 0;
}

// Reads the next chunk: false at the end of the file or on an error.
bool refill(Slot &slot, char *chunk) {
  slot.start = 0;
  slot.end = read_host(slot, chunk, chunk_size);
  return slot.end > 0;
}

// The next chunk of a text stream; each read from the host may be made to
// fail in the fault build.
bool refill_text(Slot &slot, char *chunk) {
  if (!slot.failed && !slot.at_end && host::fails(host::Operation::read)) slot.failed = true;
  return refill(slot, chunk);
}

// Writes out the chunk of a handle open for writing.
bool drain(Slot &slot, const char *chunk) {
  if (!slot.failed && !host::write_all(slot.fd, chunk, static_cast<std::size_t>(slot.end)))
    slot.failed = true;
  slot.end = 0;
  return !slot.failed;
}

bool is_writing(const Slot *slot) {
  return slot != nullptr && (slot->use == Use::appending || slot->use == Use::creating);
}

bool is_read_only(const struct stat &status) {
  return (status.st_mode & S_IWUSR) == 0;
}

// Moves from to to unless to names an entry; nothing is ever replaced.
bool move_exclusive(const char *from, const char *to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  // File systems without that flag: a hard link fails just as well when the
  // name is taken.
  if (::link(from, to) == 0) {
    if (::unlink(from) == 0) return true;
    ::unlink(to);
    return false;
  }
  if (errno != EPERM && errno != ENOTSUP) return false;
  struct stat status;
  if (lstat(to, &status) == 0 || errno != ENOENT) return false;
  return ::rename(from, to) == 0;
}

// Whether an unnamed file can be given a name: through its descriptor in
// /proc, which linkat follows.
bool can_name_unnamed() {
  static const bool can = ::access("/proc/self/fd", X_OK) == 0;
  return can;
}

// Creates a temporary file in dir, exclusively and never through a link.
// Unnamed where the host allows it (temp is then empty), so that a process
// killed before the commit leaves nothing behind; else under a hidden name
// that listings leave out and only this process uses.
int open_temp(const char *dir, char *temp) {
  temp[0] = '\0';
  if (can_name_unnamed()) {
    int fd = retry_open(host::os_path(dir), O_WRONLY | O_TMPFILE, 0666);
    if (fd >= 0) return fd;
  }
  layer::DirState before = layer::before_change(dir);
  int fd = -1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[48];
    std::snprintf(name, sizeof name, ".~tmp%ld-%u", static_cast<long>(getpid()), temp_number++);
    if (!host::join(temp, dir, name)) break;
    fd = retry_open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd >= 0 || errno != EEXIST) break;
  }
  layer::after_change(dir, before, nullptr, nullptr);
  return fd;
}

bool name_new(const char *dos_path, const layer::Origin *origin, NewName &target) {
  const char *last;
  return layer::resolve_parent(dos_path, target.dir, &last) &&
         layer::choose_spelling(target.dir, last, origin, target.spelling) &&
         host::join(target.path, target.dir, target.spelling.name);
}

void discard(const char *temp, const char *dir) {
  layer::DirState before = layer::before_change(dir);
  ::unlink(temp);
  layer::after_change(dir, before, nullptr, nullptr);
}

// Gives a created file its name unless the name was taken meanwhile: an
// unnamed temporary, still open as fd, gets its first name; a named one is
// moved there, or removed.
bool commit(const char *temp, int fd, const NewName &target) {
  layer::DirState before = layer::before_change(target.dir);
  bool done;
  if (temp[0] == '\0') {
    char link[40];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    done = ::linkat(AT_FDCWD, link, AT_FDCWD, target.path, AT_SYMLINK_FOLLOW) == 0;
  } else {
    done = move_exclusive(temp, target.path);
    if (!done) ::unlink(temp);
  }
  layer::after_change(target.dir, before, nullptr, done ? target.spelling.name : nullptr);
  if (done) layer::consume_departed(target.spelling);
  return done;
}

// Closes a temporary written to the end (and synced) and puts it under the
// target name when keep; otherwise nothing of it is left.
bool settle(int fd, const char *temp, const NewName &target, bool keep) {
  if (temp[0] == '\0') {
    bool done = keep && commit(temp, fd, target);
    ::close(fd); // an unnamed one goes with its descriptor
    return done;
  }
  if (::close(fd) != 0) keep = false;
  if (keep) return commit(temp, fd, target);
  discard(temp, target.dir);
  return false;
}

// Closes the handle and, for a created file, puts it under its name when
// commit is asked for and everything before succeeded.
bool end_handle(Slot &slot, const char *chunk, bool keep) {
  bool good = true;
  if (is_writing(&slot)) good = drain(slot, chunk);
  if (slot.use == Use::creating) {
    good = settle(slot.fd, slot.temp, slot.target, good && keep && ::fsync(slot.fd) == 0);
  } else if (::close(slot.fd) != 0 && slot.use != Use::reading) {
    good = false;
  }
  slot.use = Use::none;
  return good;
}

// Files still open when the program exits: a created file is discarded, so
// that no temporary is left behind; the others are closed.
struct OpenFilesAtExit {
  ~OpenFilesAtExit() {
    for (Handle file = 0; file < handle_count; ++file)
      if (slots[file].use != Use::none)
        end_handle(slots[file], chunks[file], slots[file].use != Use::creating);
  }
} open_files_at_exit;

// The next byte of a reading handle, text_end or text_error.
int next_byte(Slot &slot, char *chunk) {
  if (slot.start == slot.end && !refill_text(slot, chunk))
    return slot.failed ? text_error : text_end;
  return static_cast<unsigned char>(chunk[slot.start++]);
}

// Appends to an existing file, which must be writable.
Handle open_existing_for_append(Handle file, const layer::Place &place) {
  struct stat status;
  if (stat(place.path, &status) != 0 || S_ISDIR(status.st_mode) || is_read_only(status))
    return no_handle;
  int fd = retry_open(place.path, O_WRONLY | O_APPEND, 0);
  return fd < 0 ? no_handle : take_handle(file, fd, Use::appending);
}

// Creates a file to append to, under the spelling that the name calls for.
Handle create_for_append(Handle file, const char *path) {
  NewName target;
  if (!name_new(path, nullptr, target)) return no_handle;
  const layer::Spelling &spelling = target.spelling;
  mode_t mode = spelling.mode >= 0 ? static_cast<mode_t>(spelling.mode) : 0666;
  layer::DirState before = layer::before_change(target.dir);
  int fd = retry_open(target.path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
  layer::after_change(target.dir, before, nullptr, fd >= 0 ? spelling.name : nullptr);
  if (fd < 0) return no_handle;
  if (spelling.mode >= 0) fchmod(fd, mode);
  layer::consume_departed(spelling);
  return take_handle(file, fd, Use::appending);
}

// Copies the file at from (with the given status) into a new temporary and
// puts it under the target name.
bool copy_file(const char *from, const struct stat &status, const NewName &target) {
  int in = host::fails(host::Operation::open) ? -1 : retry_open(from, O_RDONLY, 0);
  if (in < 0) return false;
  char temp[host::path_size];
  int out = host::fails(host::Operation::create) ? -1 : open_temp(target.dir, temp);
  bool good = out >= 0 && fchmod(out, status.st_mode & 0777) == 0;
  if (good) host::copy_ownership(out, in);
  while (good) {
    ssize_t n =
        host::fails(host::Operation::read) ? -1 : read_some(in, copy_chunk, sizeof copy_chunk);
    if (n <= 0) {
      good = n == 0;
      break;
    }
    good = !host::fails(host::Operation::write) &&
           host::write_all(out, copy_chunk, static_cast<std::size_t>(n));
  }
  ::close(in);
  if (out < 0) return false;
  if (good) good = !host::fails(host::Operation::write) && ::fsync(out) == 0;
  return settle(out, temp, target, good);
}

} // namespace

Handle open_read(const char *path) {
  if (host::fails(host::Operation::open)) return no_handle;
  layer::Place place;
  Handle file = free_handle();
  if (file == no_handle || !layer::locate(path, place)) return no_handle;
  // Not blocking, so that a FIFO without a writer cannot hang the open.
  int fd = retry_open(place.path, O_RDONLY | O_NONBLOCK, 0);
  if (fd < 0) return no_handle;
  struct stat status;
  bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  if (!regular &&
      (S_ISDIR(status.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)) {
    ::close(fd);
    return no_handle;
  }
  if (regular && status.st_size > large_file) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  take_handle(file, fd, Use::reading);
  slots[file].regular = regular;
  return file;
}

int read_block(Handle file, char *buffer, int size) {
  Slot *slot = slot_for(file);
  if (slot == nullptr || slot->use != Use::reading) return -1;
  if (host::fails(host::Operation::read)) {
    slot->failed = true;
    slot->start = slot->end = 0;
    return -1;
  }
  const char *chunk = chunks[file];
  int done = 0;
  while (done < size) {
    if (slot->start == slot->end && size - done >= chunk_size) {
      // Nothing read ahead and a large request: straight into the buffer.
      int n = read_host(*slot, buffer + done, size - done);
      if (n == 0) break;
      done += n;
      continue;
    }
    if (slot->start == slot->end && !refill(*slot, chunks[file])) break;
    int n = slot->end - slot->start;
    if (n > size - done) n = size - done;
    std::memcpy(buffer + done, chunk + slot->start, static_cast<std::size_t>(n));
    slot->start += n;
    done += n;
  }
  return done == 0 && slot->failed ? -1 : done;
}

// A text stream is a reading handle read through read_char.
Handle open_text_read(const char *path) {
  return open_read(path);
}

int read_char(Handle stream) {
  Slot *slot = slot_for(stream);
  if (slot == nullptr || slot->use != Use::reading) return text_error;
  if (slot->text_ended) return text_end;
  char *chunk = chunks[stream];
  int c = next_byte(*slot, chunk);
  if (c == text_end || c == ctrl_z) {
    slot->text_ended = true;
    return text_end;
  }
  if (c != '\r') return c;
  // A CR before an LF is dropped; a lone one stays.
  if (slot->start == slot->end && !refill_text(*slot, chunk)) return '\r';
  if (chunk[slot->start] != '\n') return '\r';
  ++slot->start;
  return '\n';
}

Handle open_append(const char *path) {
  if (host::fails(host::Operation::open)) return no_handle;
  Handle file = free_handle();
  if (file == no_handle) return no_handle;
  layer::Place place;
  if (layer::locate(path, place)) return open_existing_for_append(file, place);
  return create_for_append(file, path);
}

Handle create_file(const char *path) {
  if (host::fails(host::Operation::create)) return no_handle;
  Handle file = free_handle();
  if (file == no_handle) return no_handle;
  Slot &slot = slots[file];
  if (!name_new(path, nullptr, slot.target)) return no_handle;
  int fd = open_temp(slot.target.dir, slot.temp);
  if (fd < 0) return no_handle;
  int mode = slot.target.spelling.mode;
  if (mode >= 0) fchmod(fd, static_cast<mode_t>(mode));
  host::take_ownership_of_moved(fd, slot.target.path);
  return take_handle(file, fd, Use::creating);
}

bool write_text(Handle file, const char *text, std::size_t length) {
  Slot *slot = slot_for(file);
  if (!is_writing(slot) || slot->failed) return false;
  if (host::fails(host::Operation::write)) {
    slot->failed = true;
    return false;
  }
  char *chunk = chunks[file];
  for (std::size_t i = 0; i < length; ++i) {
    if (slot->end > chunk_size - 2 && !drain(*slot, chunk)) return false;
    if (text[i] == '\n') chunk[slot->end++] = '\r';
    chunk[slot->end++] = text[i];
  }
  // An appended list keeps every line it was given, however the run ends.
  if (slot->use == Use::appending) return drain(*slot, chunk);
  return true;
}

bool flush_file(Handle file) {
  Slot *slot = slot_for(file);
  if (slot == nullptr) return false;
  if (is_writing(slot) && host::fails(host::Operation::write)) slot->failed = true;
  return !is_writing(slot) || drain(*slot, chunks[file]);
}

bool close_file(Handle file) {
  Slot *slot = slot_for(file);
  if (slot == nullptr) return false;
  if (is_writing(slot) && host::fails(host::Operation::write)) slot->failed = true;
  return end_handle(*slot, chunks[file], true);
}

void abandon_file(Handle file) {
  Slot *slot = slot_for(file);
  if (slot != nullptr) end_handle(*slot, chunks[file], false);
}

bool rename_file(const char *old_path, const char *new_path) {
  if (host::fails(host::Operation::rename)) return false;
  layer::Place from;
  struct stat status;
  if (!layer::locate(old_path, from) || lstat(from.path, &status) != 0) return false;
  layer::DosName dos_name = "";
  layer::dos_name_of(from.dir, from.name, dos_name);
  layer::Origin origin{from.dir, from.name, dos_name};
  NewName target;
  if (!name_new(new_path, &origin, target)) return false;
  layer::DirState left = layer::before_change(from.dir);
  layer::DirState entered = layer::before_change(target.dir);
  bool moved = move_exclusive(from.path, target.path);
  const char *removed = moved ? from.name : nullptr;
  const char *added = moved ? target.spelling.name : nullptr;
  if (left.known && entered.known && left.status.id == entered.status.id) {
    layer::after_change(from.dir, left, removed, added);
  } else {
    layer::after_change(from.dir, left, removed, nullptr);
    layer::after_change(target.dir, entered, nullptr, added);
  }
  if (!moved) return false;
  layer::consume_departed(target.spelling);
  host::note_moved(from.path, target.path);
  // A link is renamed as itself, but keeps the permissions of what it names.
  struct stat named;
  mode_t mode = stat(target.path, &named) == 0 ? named.st_mode : status.st_mode;
  layer::note_departed(from.dir, from.name, dos_name, mode, true);
  FileId id;
  if (file_id(target.path, id)) note_renamed(id);
  return true;
}

bool renamed_here(const char *path) {
  layer::Place place;
  FileId id;
  return layer::locate(path, place) && file_id(place.path, id) && find_renamed(id) != nullptr;
}

bool delete_file(const char *path) {
  if (host::fails(host::Operation::remove)) return false;
  layer::Place place;
  struct stat entry;
  if (!layer::locate(path, place) || lstat(place.path, &entry) != 0) return false;
  // A link goes as itself, but is read-only when what it names is.
  struct stat named;
  if (stat(place.path, &named) != 0) named = entry;
  // A read-only file is refused whoever asks, as DOS refuses it.
  if (S_ISDIR(entry.st_mode) || S_ISDIR(named.st_mode) || is_read_only(named)) return false;
  layer::DosName dos_name = "";
  layer::dos_name_of(place.dir, place.name, dos_name);
  FileId id;
  FileId *was_renamed = file_id(place.path, id) ? find_renamed(id) : nullptr;
  layer::DirState before = layer::before_change(place.dir);
  bool deleted = ::unlink(place.path) == 0;
  // Its inode may come back as a file that was never renamed.
  if (deleted && was_renamed != nullptr && entry.st_nlink <= 1) was_renamed->born_nanoseconds = -1;
  layer::after_change(place.dir, before, deleted ? place.name : nullptr, nullptr);
  if (deleted) layer::note_departed(place.dir, place.name, dos_name, named.st_mode, false);
  return deleted;
}

bool restore_file(const char *backup, const char *path) {
  layer::Place from;
  struct stat status;
  NewName target;
  if (!layer::locate(backup, from) || stat(from.path, &status) != 0 || !S_ISREG(status.st_mode) ||
      !name_new(path, nullptr, target))
    return false;
  // A copy of the bytes, so that the file and its backup stay two files that
  // change apart; when no copy can be made (a full disk, say), a second name
  // for the same bytes, which needs no space.
  if (copy_file(from.path, status, target)) return true;
  layer::DirState before = layer::before_change(target.dir);
  bool linked = !host::fails(host::Operation::create) && ::link(from.path, target.path) == 0;
  layer::after_change(target.dir, before, nullptr, linked ? target.spelling.name : nullptr);
  if (linked) layer::consume_departed(target.spelling);
  return linked;
}

} // namespace dos
