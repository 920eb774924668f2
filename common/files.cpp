// Files over the host interface: a small table of handles, each with one
// fixed chunk that holds read-ahead data when reading and translated text
// when writing; created files written beside their name and put under it on
// close; rename, delete and restore.
#include "common/byte_scan.h"
#include "common/dos_paths.h"
#include "common/faults.h"
#include "common/folder_names.h"
#include "common/memory.h"
#include "common/spelling.h"
#include "common/syncer.h"
#include "common/temp_stock.h"
#include "common/text_ring.h"
#include "common/tuning.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace dos {
namespace {

using layer::chunk_size;
using layer::handle_count;

constexpr char ctrl_z = 0x1A;

enum class Use : unsigned char { none, reading, appending, creating };

// A name to be created: its directory, its host spelling and host path.
struct NewName {
  char dir[host::path_size];
  layer::Spelling spelling;
  char path[host::path_size];
};

// A handle's state. What every open and read uses comes first, so that the
// reading handles of many threads touch one page of the slot each.
struct Slot {
  Use use;
  bool failed;     // a read or write failed; the handle stays failed
  bool text_ended; // a text stream met its end or a Ctrl-Z
  bool regular;    // a regular file, where a short read means its end
  bool at_end;     // a regular file read to its end
  long long size;  // a regular file open for reading: its size when opened
  host::File fd;
  int start, end; // reading: unread bytes [start, end); writing: bytes [0, end)
  // A created file: its temporary and the name it is to appear under.
  host::Temp temp;
  NewName target;
  // A file's new text (create_rewrite): the DOS paths of the file and its
  // backup, and whether it is to take the place of the file expected.
  bool rewrite;
  bool replaces;
  host::FileId expected;
  char dos_path[host::path_size];
  char dos_backup[host::path_size];
};

Slot slots[handle_count];
// The file make_backup gave a second name last, until create_rewrite takes
// it: where it is and its permission bits. The main thread's alone.
struct Linked {
  Handle file = no_handle;
  host::FileId id;
  unsigned mode;
  layer::Place place;
};
Linked linked;
char chunks[handle_count][chunk_size];
char copy_chunk[chunk_size];
// Threads open, read and close files at once (see dos.h). A slot is taken by
// an atomic exchange of its flag and given back by clearing it, so that the
// threads choose slots without waiting for each other; the rest of a slot is
// its owner's.
std::atomic<bool> slot_taken[handle_count];
// The slots of handles that write, which only the main thread opens and
// closes: the exit, on the main thread, looks at these alone while other
// threads may still open and close files of their own.
bool main_writing[handle_count];

// Created files whose commit is under way, by commit number in the order
// begun: the file numbered n is commitments[n % max_commits]. Those of
// [settled, begun) are with the sync thread; those of [ended, settled) are
// named, their folders synced, and their outcome waits to be taken back.
// Their names are kept in commit_names, each commitment's after the one
// before, so that a thousand short names take little room.
struct Commitment {
  host::File fd;
  std::size_t temp, dir, name, path, backup; // in commit_names
  std::size_t names_end;
  layer::DosName dos_name;
  int departed;
  bool rewrite, replaces;
  host::FileId expected;
  Commit outcome;
};
Commitment commitments[max_commits];
long commits_begun = 0, commits_settled = 0, commits_ended = 0;
// Room for the longest names of one commitment, and for many short ones.
TextRing<layer::commit_names_size> commit_names;
// How many commits may be under way at once; 0 until asked of the host.
int commits_allowed = 0;

// The files rename_file gave their new names, by identity, which a later
// file reusing the host's number does not share. An open-addressed set that
// grows as a run renames more files.
struct Renamed {
  host::FileId id;
  bool used;
  bool gone; // the entry no longer names a file
};
Renamed *renamed = nullptr;
std::size_t renamed_capacity = 0, renamed_count = 0;

// The identity of the entry at path (a link as itself).
bool file_id(const char *path, host::FileId &id) {
  host::Status status;
  if (host::status(path, false, status) != host::Found::yes) return false;
  id = status.id;
  return true;
}

// Where id is in the table, or the empty entry where it belongs.
std::size_t renamed_slot(const Renamed *table, std::size_t capacity, const host::FileId &id) {
  std::size_t mask = capacity - 1;
  std::size_t i = (id.number * 0x9E3779B97F4A7C15ull ^ id.volume ^ id.generation) & mask;
  while (table[i].used && (table[i].gone || !(table[i].id == id))) i = (i + 1) & mask;
  return i;
}

Renamed *find_renamed(const host::FileId &id) {
  if (renamed_count == 0) return nullptr;
  Renamed *entry = &renamed[renamed_slot(renamed, renamed_capacity, id)];
  return entry->used ? entry : nullptr;
}

// Room in the set for one more file, made before a rename: a rename that
// could not be recorded would let a later file take its backup's name.
bool room_for_renamed() {
  if (2 * (renamed_count + 1) <= renamed_capacity) return true;
  std::size_t capacity = renamed_capacity == 0 ? 64 : renamed_capacity * 2;
  auto *table = static_cast<Renamed *>(layer::allocate_zeroed(capacity, sizeof(Renamed)));
  if (table == nullptr) return false;
  for (std::size_t i = 0; i < renamed_capacity; ++i)
    if (renamed[i].used) table[renamed_slot(table, capacity, renamed[i].id)] = renamed[i];
  release(renamed);
  renamed = table;
  renamed_capacity = capacity;
  return true;
}

// Records a renamed file, in the room made before.
void note_renamed(const host::FileId &id) {
  if (find_renamed(id) != nullptr) return;
  renamed[renamed_slot(renamed, renamed_capacity, id)] = Renamed{id, true, false};
  ++renamed_count;
}

Slot *slot_for(Handle file) {
  if (file < 0 || file >= handle_count || slots[file].use == Use::none) return nullptr;
  return &slots[file];
}

// A slot that no handle holds, for the main thread while no other thread
// opens or closes files: taken by take_handle.
Handle free_handle() {
  for (Handle file = 0; file < handle_count; ++file)
    if (!slot_taken[file].load()) return file;
  return no_handle;
}

// Frees the slot for another handle.
void release_slot(Slot &slot) {
  if (slot.use != Use::reading) main_writing[&slot - slots] = false;
  slot.use = Use::none;
  slot_taken[&slot - slots].store(false);
}

// Takes the slot for a handle of the main thread's: it writes, or reads a
// file of the main thread's own.
Handle take_handle(Handle file, host::File fd, Use use) {
  Slot &slot = slots[file];
  slot_taken[file].store(true);
  main_writing[file] = use != Use::reading;
  slot.use = use;
  slot.failed = slot.text_ended = slot.regular = slot.at_end = false;
  slot.fd = fd;
  slot.start = slot.end = 0;
  return file;
}

// Reads up to size bytes from the host: the count, 0 at the end of the file
// or on an error.
int read_host(Slot &slot, char *buffer, int size) {
  if (slot.failed || slot.at_end) return 0;
  long n = host::read_file(slot.fd, buffer, static_cast<std::size_t>(size));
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
  if (!slot.failed && !slot.at_end && layer::fails(layer::Operation::read)) slot.failed = true;
  return refill(slot, chunk);
}

// Writes out the chunk of a handle open for writing.
bool write_chunk(Slot &slot, const char *chunk) {
  if (!slot.failed && !host::write_file(slot.fd, chunk, static_cast<std::size_t>(slot.end)))
    slot.failed = true;
  slot.end = 0;
  return !slot.failed;
}

bool is_writing(const Slot *slot) {
  return slot != nullptr && (slot->use == Use::appending || slot->use == Use::creating);
}

bool name_new(const char *dos_path, const layer::Origin *origin, NewName &target) {
  const char *last;
  return layer::resolve_parent(dos_path, target.dir, &last) &&
         layer::choose_spelling(target.dir, last, origin, target.spelling) &&
         host::join(target.path, target.dir, target.spelling.name);
}

// Creates a temporary beside the target, unnamed where the host can. A named
// one changes the folder, which its listing follows without taking it for an
// entry.
host::File open_temp(const char *dir, host::Temp &temp, int mode) {
  // Once commits are under way, one file after another is created: the
  // next ones are made ahead. A file of the usual bits is not, as the umask
  // when it is made decides them.
  host::File fd = host::no_file;
  int made_mode = 0;
  if (commits_allowed != 0 && mode >= 0) {
    host::File made = layer::take_made_temp(dir, mode, made_mode);
    fd = host::take_unnamed(made, made_mode, temp, mode);
  }
  if (fd == host::no_file) fd = host::create_temp(dir, temp, false, mode);
  if (fd != host::no_file) return fd;
  layer::DirState before = layer::before_change(dir);
  fd = host::create_temp(dir, temp, true, mode);
  if (temp.name[0] != '\0') layer::after_change(dir, before, nullptr, nullptr, nullptr);
  return fd;
}

// Closes a temporary written to the end (and synced) and, when keep, puts it
// under the target name: in the place of the file replaced where that is
// given (the folder keeps its entries), else where the name is free; unless
// the name was taken meanwhile, or holds another file by then. Otherwise
// nothing of it is left.
bool settle(host::File fd, const host::Temp &temp, const NewName &target, bool keep,
            const host::FileId *replaced = nullptr) {
  layer::DirState before = layer::before_change(target.dir);
  if (keep && replaced != nullptr) {
    bool done = host::replace_with_temp(fd, temp, target.path, *replaced);
    layer::after_change(target.dir, before, nullptr, nullptr, nullptr);
    return done;
  }
  bool done = host::settle_temp(fd, temp, target.path, keep);
  layer::after_change(target.dir, before, nullptr, done ? target.spelling.name : nullptr,
                      target.spelling.dos_name);
  if (done) layer::consume_departed(target.spelling);
  return done;
}

// Closes the handle and, for a created file, puts it under its name when
// commit is asked for and everything before succeeded.
bool end_handle(Slot &slot, const char *chunk, bool keep) {
  bool good = true;
  if (is_writing(&slot)) good = write_chunk(slot, chunk);
  if (slot.use == Use::creating) {
    keep = good && keep && host::sync_file(slot.fd);
    good = settle(slot.fd, slot.temp, slot.target, keep, slot.replaces ? &slot.expected : nullptr);
  } else if (!host::close_file(slot.fd) && slot.use != Use::reading) {
    good = false;
  }
  release_slot(slot);
  return good;
}

// Copies a name kept in commit_names back into a buffer of its kind, where
// it came from.
template <std::size_t Size>
void copy_kept(char (&to)[Size], std::size_t place) {
  const char *kept = text_at(commit_names, place);
  std::size_t length = std::min(std::strlen(kept), Size - 1);
  std::memcpy(to, kept, length);
  to[length] = '\0';
}

// Files still open when the program exits: a created file is discarded, so
// that no temporary is left behind; one appended to is written out. One open
// for reading is left to the host, which closes it with the process: it may
// belong to a thread with handles of its own (own_handles), whose number
// means nothing here. A commit under way may be with the sync thread: its
// file is left open, and only a temporary's name is removed.
struct OpenFilesAtExit {
  ~OpenFilesAtExit() {
    for (long n = commits_settled; n < commits_begun; ++n) {
      const char *temp = text_at(commit_names, commitments[n % max_commits].temp);
      if (temp[0] != '\0') host::remove_entry(temp);
    }
    // The slots stay as they are: other threads may still look at them.
    for (Handle file = 0; file < handle_count; ++file) {
      if (!main_writing[file]) continue;
      Slot &slot = slots[file];
      write_chunk(slot, chunks[file]);
      if (slot.use == Use::creating)
        settle(slot.fd, slot.temp, slot.target, false);
      else
        host::close_file(slot.fd);
    }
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
  host::Status status;
  if (host::status(place.path, true, status) != host::Found::yes ||
      status.kind == host::Kind::folder || status.read_only)
    return no_handle;
  long long size;
  host::File fd = host::open_list(place.path, true, size);
  return fd == host::no_file ? no_handle : take_handle(file, fd, Use::appending);
}

// Creates a file to append to, under the spelling that the name calls for.
Handle create_for_append(Handle file, const char *path) {
  // Paths of some KiB: kept off the stack (the main thread's alone).
  static NewName target;
  if (!name_new(path, nullptr, target)) return no_handle;
  const layer::Spelling &spelling = target.spelling;
  layer::DirState before = layer::before_change(target.dir);
  host::File fd = host::create_appending(target.path, spelling.mode);
  bool created = fd != host::no_file;
  layer::after_change(target.dir, before, nullptr, created ? spelling.name : nullptr,
                      spelling.dos_name);
  if (!created) return no_handle;
  layer::consume_departed(spelling);
  return take_handle(file, fd, Use::appending);
}

// Copies the file at from (with the given status) into a new temporary and
// puts it under the target name: in the place of the file replaced where
// that is given, else where the name is free.
bool copy_file(const char *from, const host::Status &status, const NewName &target,
               const host::FileId *replaced = nullptr) {
  long long size;
  host::File in =
      layer::fails(layer::Operation::open) ? host::no_file : host::open_reading(from, size);
  if (in == host::no_file) return false;
  host::Temp temp;
  host::File out = layer::fails(layer::Operation::create)
                       ? host::no_file
                       : open_temp(target.dir, temp, static_cast<int>(status.mode & 0777));
  bool good = out != host::no_file;
  if (good) host::copy_ownership(out, in);
  while (good) {
    long n = layer::fails(layer::Operation::read)
                 ? -1
                 : host::read_file(in, copy_chunk, sizeof copy_chunk);
    if (n <= 0) {
      good = n == 0;
      break;
    }
    good = !layer::fails(layer::Operation::write) &&
           host::write_file(out, copy_chunk, static_cast<std::size_t>(n));
  }
  host::close_file(in);
  if (out == host::no_file) return false;
  if (good) good = !layer::fails(layer::Operation::write) && host::sync_file(out);
  return settle(out, temp, target, good, replaced);
}

// A slot for a file to be read, taken at once.
Handle reserve_slot() {
  for (Handle file = 0; file < handle_count; ++file) {
    if (slot_taken[file].load() || slot_taken[file].exchange(true)) continue;
    slots[file].use = Use::reading; // not usable before it is open
    return file;
  }
  return no_handle;
}

// The host path that a DOS path names when each of its components is spelled
// exactly as on the host, which lookup then finds too, made without the
// listings; false when a component is no host name, or when the last one
// looks like an alias (a "~"), whose exact spelling is seldom there.
bool exact_host_path(const char *dos_path, char *out) {
  // Once a name in capitals may be another entry's DOS name, only lookup
  // knows which entry a path means; so it does where the host finds entries
  // by other spellings too.
  if (!host::finds_exact_names() || !layer::exact_names_hold()) return false;
  const char *at = layer::after_drive(dos_path);
  const bool absolute = *at == '\\';
  if (!host::start_folder(dos_path, static_cast<int>(at - dos_path), absolute, out)) return false;
  if (absolute) ++at;
  for (;;) {
    const char *stop = std::strchr(at, '\\');
    const std::size_t length =
        stop != nullptr ? static_cast<std::size_t>(stop - at) : std::strlen(at);
    char component[host::name_size];
    if (length >= sizeof component) return false;
    std::memcpy(component, at, length);
    component[length] = '\0';
    if (!host::is_host_name(component) || !host::join(out, out, component)) return false;
    if (stop == nullptr) return std::strchr(component, '~') == nullptr;
    at = stop + 1;
  }
}

// Opens the file a DOS path names for reading, as a list file (the host's
// open_list) when list: by its exact spelling first, without the lock, else
// by the host path that locate finds.
host::File open_named(const char *path, long long &size, bool list) {
  auto open = [&](const char *host_path) {
    return list ? host::open_list(host_path, false, size) : host::open_reading(host_path, size);
  };
  char exact[host::path_size];
  if (exact_host_path(path, exact)) {
    host::File fd = open(exact);
    if (fd != host::no_file) return fd;
  }
  layer::Place place;
  return layer::locate(path, place) ? open(place.path) : host::no_file;
}

// Whether a commitment of the created file in slot fits beside those under
// way: one held open file more, and its names.
bool room_for_commitment(const Slot &slot) {
  if (commits_allowed == 0) {
    commits_allowed = host::allow_open_files(max_commits);
    layer::plan_syncs(commits_allowed);
  }
  if (commits_begun - commits_ended >= commits_allowed) return false;
  std::size_t lengths[] = {std::strlen(slot.temp.name), std::strlen(slot.target.dir),
                           std::strlen(slot.target.spelling.name),
                           slot.rewrite ? std::strlen(slot.dos_path) : 0,
                           slot.rewrite ? std::strlen(slot.dos_backup) : 0};
  return text_room(commit_names, lengths, 5);
}

// Records the created file in slot as the commit numbered commits_begun.
void record_commitment(const Slot &slot) {
  Commitment &commitment = commitments[commits_begun % max_commits];
  commitment.fd = slot.fd;
  const layer::Spelling &spelling = slot.target.spelling;
  commitment.temp = keep_text(commit_names, slot.temp.name);
  commitment.dir = keep_text(commit_names, slot.target.dir);
  commitment.name = keep_text(commit_names, spelling.name);
  commitment.path = keep_text(commit_names, slot.rewrite ? slot.dos_path : "");
  commitment.backup = keep_text(commit_names, slot.rewrite ? slot.dos_backup : "");
  commitment.names_end = commit_names.head;
  std::memcpy(commitment.dos_name, spelling.dos_name, sizeof commitment.dos_name);
  commitment.departed = spelling.departed;
  commitment.rewrite = slot.rewrite;
  commitment.replaces = slot.replaces;
  commitment.expected = slot.expected;
  commitment.outcome = Commit::pending;
}

// Puts a copy of the backup in the place of the new text that took the name
// path, when its name could not be made durable.
bool restore_over(const char *backup, const char *path) {
  layer::Place from, place;
  host::Status status, current;
  if (!layer::locate(backup, from) || host::status(from.path, true, status) != host::Found::yes ||
      !layer::locate(path, place) || host::status(place.path, false, current) != host::Found::yes)
    return false;
  NewName target;
  std::memcpy(target.dir, place.dir, sizeof target.dir);
  std::memcpy(target.spelling.name, place.name, sizeof target.spelling.name);
  std::memcpy(target.path, place.path, sizeof target.path);
  return copy_file(from.path, status, target, &current.id) && host::sync_folder(place.dir);
}

// The outcome of a failed commit: for a file's new text, its original is
// put back under its name where it is not there still; named tells that
// the new text took the name already.
Commit failed(const Commitment &commitment, bool named) {
  if (!commitment.rewrite) return Commit::failed;
  const char *backup = text_at(commit_names, commitment.backup);
  const char *path = text_at(commit_names, commitment.path);
  bool restored = named ? restore_over(backup, path) : put_back(backup, path);
  return restored ? Commit::failed : Commit::failed_in_backup;
}

// Puts the file of the oldest commitment with the sync thread under its name
// when it was made durable, else discards it.
void settle_commitment(bool durable) {
  Commitment &commitment = commitments[commits_settled++ % max_commits];
  host::Temp temp;
  NewName target;
  copy_kept(temp.name, commitment.temp);
  copy_kept(target.dir, commitment.dir);
  copy_kept(target.spelling.name, commitment.name);
  std::memcpy(target.spelling.dos_name, commitment.dos_name, sizeof commitment.dos_name);
  target.spelling.departed = commitment.departed;
  target.spelling.mode = -1;
  // The path was joined from the same two parts when the file was created.
  bool keep = durable && host::join(target.path, target.dir, target.spelling.name);
  bool done = settle(commitment.fd, temp, target, keep,
                     commitment.replaces ? &commitment.expected : nullptr);
  commitment.outcome = done ? Commit::done : failed(commitment, false);
  layer::name_later(target.dir);
}

} // namespace

namespace {

Handle open_for_reading(const char *path, bool list) {
  if (layer::fails(layer::Operation::open)) return no_handle;
  Handle file = reserve_slot();
  if (file == no_handle) return no_handle;
  long long size;
  host::File fd = open_named(path, size, list);
  if (fd == host::no_file) {
    release_slot(slots[file]);
    return no_handle;
  }
  // The slot is this thread's: its use was set when it was taken.
  Slot &slot = slots[file];
  slot.failed = slot.text_ended = slot.at_end = false;
  slot.regular = size >= 0;
  slot.size = size;
  slot.fd = fd;
  slot.start = slot.end = 0;
  return file;
}

} // namespace

Handle open_read(const char *path) {
  return open_for_reading(path, false);
}

bool file_identity(Handle file, FileId &id) {
  const Slot *slot = slot_for(file);
  return slot != nullptr && host::identity(slot->fd, id);
}

bool same_file(Handle a, Handle b) {
  FileId one, two;
  return file_identity(a, one) && file_identity(b, two) && one == two;
}

int read_block(Handle file, char *buffer, int size) {
  Slot *slot = slot_for(file);
  if (slot == nullptr || slot->use != Use::reading) return -1;
  if (layer::fails(layer::Operation::read)) {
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

long long file_size(Handle file) {
  const Slot *slot = slot_for(file);
  if (slot == nullptr || slot->use != Use::reading || !slot->regular) return -1;
  return slot->size;
}

bool seek_read(Handle file, long long offset) {
  Slot *slot = slot_for(file);
  if (slot == nullptr || slot->use != Use::reading || !slot->regular ||
      !host::seek_file(slot->fd, offset))
    return false;
  slot->start = slot->end = 0;
  slot->at_end = false;
  return true;
}

// A text stream is a reading handle read through read_char.
Handle open_text_read(const char *path) {
  return open_read(path);
}

Handle open_list_read(const char *path) {
  return open_for_reading(path, true);
}

bool files_to_spare(int count) {
  return host::can_open_files(count);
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

int read_text(Handle stream, char *buffer, int size) {
  Slot *slot = slot_for(stream);
  if (slot == nullptr || slot->use != Use::reading) return text_error;
  char *chunk = chunks[stream];
  int count = 0;
  while (count < size && !slot->text_ended) {
    if (slot->start == slot->end && !refill_text(*slot, chunk)) {
      // What came before a read error is given; the next call tells the error.
      if (slot->failed) return count > 0 ? count : text_error;
      slot->text_ended = true;
      break;
    }
    // The bytes that stand for themselves, in one go: up to the first CR or
    // Ctrl-Z.
    const char *from = chunk + slot->start;
    int n = std::min(slot->end - slot->start, size - count);
    int plain = first_of(from, n, '\r', ctrl_z);
    std::memcpy(buffer + count, from, static_cast<std::size_t>(plain));
    count += plain;
    slot->start += plain;
    if (plain == n) continue;
    char c = chunk[slot->start++];
    if (c == ctrl_z) {
      slot->text_ended = true;
    } else if ((slot->start < slot->end || refill_text(*slot, chunk)) &&
               chunk[slot->start] == '\n') {
      // A CR before an LF is dropped; a lone one stays.
      ++slot->start;
      buffer[count++] = '\n';
    } else {
      buffer[count++] = '\r';
    }
  }
  return count;
}

Handle open_append(const char *path) {
  if (layer::fails(layer::Operation::open)) return no_handle;
  Handle file = free_handle();
  if (file == no_handle) return no_handle;
  static layer::Place place; // a host path: kept off the stack
  if (layer::locate(path, place)) return open_existing_for_append(file, place);
  return create_for_append(file, path);
}

namespace {

// The files open for reading, for a new file to take its owner from: the
// file it follows is most often open already, as the text it is written from.
int reading_files(host::File (&open)[handle_count]) {
  int count = 0;
  for (const Slot &other : slots)
    if (other.use == Use::reading) open[count++] = other.fd;
  return count;
}

Handle take_creating(Handle file, host::File fd, bool replaces, const host::FileId &expected) {
  take_handle(file, fd, Use::creating);
  Slot &slot = slots[file];
  slot.rewrite = false;
  slot.replaces = replaces;
  slot.expected = expected;
  return file;
}

// Creates a new file under a name that is free, in slot file.
Handle create_new(Handle file, const char *path) {
  Slot &slot = slots[file];
  if (!name_new(path, nullptr, slot.target)) return no_handle;
  host::File fd = open_temp(slot.target.dir, slot.temp, slot.target.spelling.mode);
  if (fd == host::no_file) return no_handle;
  host::File open[handle_count];
  host::take_ownership_of_moved(fd, slot.target.path, open, reading_files(open));
  return take_creating(file, fd, false, host::FileId{});
}

// Creates the new text of the file at place, of the given status and open
// as from, in slot file: it is to take that file's place under the same host
// name, with its permission bits (and owner write), owner, group and
// extended attributes.
Handle create_replacement(Handle file, const layer::Place &place, unsigned mode,
                          const host::FileId &original, host::File from) {
  Slot &slot = slots[file];
  NewName &target = slot.target;
  std::memcpy(target.dir, place.dir, sizeof target.dir);
  std::memcpy(target.spelling.name, place.name, sizeof target.spelling.name);
  std::memcpy(target.path, place.path, sizeof target.path);
  target.spelling.dos_name[0] = '\0';
  target.spelling.departed = -1;
  target.spelling.mode = static_cast<int>((mode & 0777) | 0200);
  host::File fd = open_temp(target.dir, slot.temp, target.spelling.mode);
  if (fd == host::no_file) return no_handle;
  host::copy_ownership(fd, from);
  return take_creating(file, fd, true, original);
}

// The status of the regular file that both DOS paths name, or false.
bool one_file(const char *path, const char *other, layer::Place &place, host::Status &status) {
  layer::Place other_place;
  host::Status other_status;
  return layer::locate(path, place) &&
         host::status(place.path, false, status) == host::Found::yes &&
         status.kind == host::Kind::file && layer::locate(other, other_place) &&
         host::status(other_place.path, false, other_status) == host::Found::yes &&
         other_status.id == status.id;
}

} // namespace

Handle create_file(const char *path) {
  if (layer::fails(layer::Operation::create)) return no_handle;
  Handle file = free_handle();
  return file == no_handle ? no_handle : create_new(file, path);
}

Handle create_rewrite(Handle original, const char *path, const char *backup) {
  if (layer::fails(layer::Operation::create)) return no_handle;
  Slot *from = slot_for(original);
  Handle file = free_handle();
  if (from == nullptr || from->use != Use::reading || file == no_handle ||
      std::strlen(path) >= host::path_size || std::strlen(backup) >= host::path_size)
    return no_handle;
  layer::FolderMemo memo;
  layer::Place place;
  Handle created = no_handle;
  if (linked.file == original) {
    // Where make_backup found it; its commit checks that it is still there.
    created = create_replacement(file, linked.place, linked.mode, linked.id, from->fd);
  } else if (layer::find_place(path, place) == host::Found::no) {
    created = create_new(file, path);
  }
  linked.file = no_handle;
  if (created == no_handle) return no_handle;
  Slot &slot = slots[created];
  slot.rewrite = true;
  std::strcpy(slot.dos_path, path);
  std::strcpy(slot.dos_backup, backup);
  return created;
}

bool write_text(Handle file, const char *text, std::size_t length) {
  Slot *slot = slot_for(file);
  if (!is_writing(slot) || slot->failed) return false;
  if (layer::fails(layer::Operation::write)) {
    slot->failed = true;
    return false;
  }
  char *chunk = chunks[file];
  while (length > 0) {
    if (slot->end > chunk_size - 2 && !write_chunk(*slot, chunk)) return false;
    // The text up to and with its next LF, as far as the chunk has room, in
    // one go; the LF goes after a CR.
    std::size_t room = static_cast<std::size_t>(chunk_size - 1 - slot->end);
    std::size_t n = std::min(length, room);
    const char *lf = static_cast<const char *>(std::memchr(text, '\n', n));
    std::size_t plain = lf != nullptr ? static_cast<std::size_t>(lf - text) : n;
    std::memcpy(chunk + slot->end, text, plain);
    slot->end += static_cast<int>(plain);
    if (lf != nullptr) {
      chunk[slot->end++] = '\r';
      chunk[slot->end++] = '\n';
      ++plain;
    }
    text += plain;
    length -= plain;
  }
  // An appended list keeps every line it was given, however the run ends.
  if (slot->use == Use::appending) return write_chunk(*slot, chunk);
  return true;
}

bool flush_file(Handle file) {
  Slot *slot = slot_for(file);
  if (slot == nullptr) return false;
  if (is_writing(slot) && layer::fails(layer::Operation::write)) slot->failed = true;
  return !is_writing(slot) || write_chunk(*slot, chunks[file]);
}

bool close_file(Handle file) {
  Slot *slot = slot_for(file);
  if (slot == nullptr) return false;
  if (is_writing(slot) && layer::fails(layer::Operation::write)) slot->failed = true;
  return end_handle(*slot, chunks[file], true);
}

bool commit_room(Handle file) {
  const Slot *slot = slot_for(file);
  return slot == nullptr || slot->use != Use::creating || commits_begun == commits_ended ||
         room_for_commitment(*slot);
}

bool begin_commit(Handle file) {
  Slot *slot = slot_for(file);
  if (slot == nullptr || slot->use != Use::creating) return false;
  if (layer::fails(layer::Operation::write)) slot->failed = true;
  if (write_chunk(*slot, chunks[file]) && room_for_commitment(*slot)) {
    std::size_t names_start = commit_names.head;
    record_commitment(*slot);
    if (layer::sync_later(slot->fd)) {
      ++commits_begun;
      release_slot(*slot);
      return true;
    }
    commit_names.head = names_start;
  }
  end_handle(*slot, chunks[file], false);
  return false;
}

Commit end_commit(bool wait) {
  if (commits_ended == commits_begun) return Commit::none;
  // Every file whose text is durable now is named, waiting for the oldest
  // one's text when wait and none is named yet.
  for (;;) {
    bool must = wait && commits_settled == commits_ended;
    layer::Synced synced = layer::take_synced(must);
    if (synced == layer::Synced::none || synced == layer::Synced::pending) break;
    // In the fault build the sync may fail, as the last write of the file.
    settle_commitment(synced == layer::Synced::yes && !layer::fails(layer::Operation::write));
  }
  if (commits_settled == commits_ended) return Commit::pending;
  layer::Synced named = layer::take_named(wait);
  if (named == layer::Synced::pending) return Commit::pending;
  Commitment &commitment = commitments[commits_ended++ % max_commits];
  if (commitment.outcome == Commit::done &&
      (named != layer::Synced::yes || layer::fails(layer::Operation::write)))
    commitment.outcome = failed(commitment, true);
  drop_text(commit_names, commitment.names_end);
  return commitment.outcome;
}

void abandon_file(Handle file) {
  Slot *slot = slot_for(file);
  if (slot != nullptr) end_handle(*slot, chunks[file], false);
}

namespace {

// The status of the entry at path, and of what it names when it is a link
// (the entry's own when the link dangles).
bool entry_status(const char *path, host::Status &entry, host::Status &named) {
  if (host::status(path, false, entry) != host::Found::yes) return false;
  if (host::status(path, true, named) != host::Found::yes) named = entry;
  return true;
}

} // namespace

namespace {

// rename_file without its fault.
bool rename_entry(const char *old_path, const char *new_path) {
  layer::FolderMemo memo;
  layer::Place from;
  host::Status status;
  if (!layer::locate(old_path, from) || host::status(from.path, false, status) != host::Found::yes)
    return false;
  // Without its DOS name the file's spelling could not be kept for the name
  // it is written anew under.
  layer::DosName dos_name = "";
  if (!layer::dos_name_of(from.dir, from.name, dos_name) || !room_for_renamed()) return false;
  layer::Origin origin{from.dir, from.name, dos_name};
  NewName target;
  if (!name_new(new_path, &origin, target)) return false;
  layer::DirState left = layer::before_change(from.dir);
  layer::DirState entered =
      std::strcmp(from.dir, target.dir) == 0 ? left : layer::before_change(target.dir);
  bool moved = host::rename_new(from.path, target.path);
  const char *removed = moved ? from.name : nullptr;
  const char *added = moved ? target.spelling.name : nullptr;
  if (left.known && entered.known && left.status.id == entered.status.id) {
    layer::after_change(from.dir, left, removed, added, target.spelling.dos_name);
  } else {
    layer::after_change(from.dir, left, removed, nullptr, nullptr);
    layer::after_change(target.dir, entered, nullptr, added, target.spelling.dos_name);
  }
  if (!moved) return false;
  layer::consume_departed(target.spelling);
  // A link is renamed as itself, but keeps the permissions of what it names.
  host::Status named = status;
  if (status.kind == host::Kind::link && host::status(target.path, true, named) != host::Found::yes)
    named = status;
  host::note_moved(from.path, target.path, named.id);
  if (left.known) layer::note_departed(left.status.id, from.name, dos_name, named.mode, true);
  // A rename keeps the entry's identity.
  note_renamed(status.id);
  return true;
}

// Gives the file at from, of the given status, the DOS path backup as a
// second name, spelled as a rename to it would be.
bool link_backup(const layer::Place &from, host::File file, const host::Status &status,
                 const char *backup) {
  layer::DosName dos_name = "";
  if (!layer::dos_name_of(from.dir, from.name, dos_name) || !room_for_renamed()) return false;
  layer::Origin origin{from.dir, from.name, dos_name};
  NewName target;
  if (!name_new(backup, &origin, target)) return false;
  layer::DirState before = layer::before_change(target.dir);
  bool linked = host::link_file(file, from.path, target.path);
  layer::after_change(target.dir, before, nullptr, linked ? target.spelling.name : nullptr,
                      target.spelling.dos_name);
  if (!linked) return false;
  layer::consume_departed(target.spelling);
  note_renamed(status.id);
  return true;
}

} // namespace

bool rename_file(const char *old_path, const char *new_path) {
  return !layer::fails(layer::Operation::rename) && rename_entry(old_path, new_path);
}

Backup make_backup(Handle original, const char *path, const char *backup) {
  if (layer::fails(layer::Operation::rename)) return Backup::failed;
  Slot *open = slot_for(original);
  FileId id;
  linked.file = no_handle;
  if (open == nullptr || open->use != Use::reading || !file_identity(original, id))
    return Backup::failed;
  layer::FolderMemo memo;
  layer::Place from;
  host::Status status;
  if (!layer::locate(path, from) || host::status(from.path, false, status) != host::Found::yes)
    return Backup::failed;
  // A link is backed up as itself, and a read-only file by its rename, as
  // not every host lets its name be replaced.
  bool own_file = status.kind == host::Kind::file && status.id == id;
  if (own_file && !status.read_only && link_backup(from, open->fd, status, backup)) {
    linked.file = original;
    linked.id = id;
    linked.mode = status.mode;
    linked.place = from;
    return Backup::linked;
  }
  if ((!own_file && status.kind != host::Kind::link) || !rename_entry(path, backup))
    return Backup::failed;
  // What was renamed must be the file open (or lead to it); else it goes
  // back under its name.
  layer::Place moved;
  host::Status now;
  if (layer::locate(backup, moved) &&
      host::status(moved.path, status.kind == host::Kind::link, now) == host::Found::yes &&
      now.id == id)
    return Backup::renamed;
  rename_entry(backup, path);
  return Backup::failed;
}

bool put_back(const char *backup, const char *path) {
  layer::Place place;
  host::Status status;
  if (one_file(path, backup, place, status)) return true;
  return restore_file(backup, path) || rename_file(backup, path);
}

Holder holder_of(const char *path) {
  // When it cannot be told, the answer that keeps a backup.
  layer::Place place;
  host::Found found = layer::find_place(path, place);
  if (found == host::Found::no) return Holder::nothing;
  host::FileId id;
  if (found == host::Found::unknown || !file_id(place.path, id) || find_renamed(id) != nullptr)
    return Holder::renamed_here;
  return Holder::other;
}

bool delete_file(const char *path) {
  if (layer::fails(layer::Operation::remove)) return false;
  layer::FolderMemo memo;
  layer::Place place;
  host::Status entry, named;
  // A link goes as itself, but is read-only when what it names is.
  if (!layer::locate(path, place) || !entry_status(place.path, entry, named)) return false;
  // A read-only file is refused whoever asks, as DOS refuses it.
  if (entry.kind == host::Kind::folder || named.kind == host::Kind::folder || named.read_only)
    return false;
  // Without its DOS name a file written anew under it would not take back
  // its spelling.
  layer::DosName dos_name = "";
  if (!layer::dos_name_of(place.dir, place.name, dos_name)) return false;
  Renamed *was_renamed = find_renamed(entry.id);
  layer::DirState before = layer::before_change(place.dir);
  bool deleted = host::remove_entry(place.path);
  // Its number may come back as a file that was never renamed.
  if (deleted && was_renamed != nullptr && entry.links <= 1) was_renamed->gone = true;
  layer::after_change(place.dir, before, deleted ? place.name : nullptr, nullptr, nullptr);
  if (deleted && before.known)
    layer::note_departed(before.status.id, place.name, dos_name, named.mode, false);
  return deleted;
}

bool restore_file(const char *backup, const char *path) {
  layer::Place from;
  host::Status status;
  NewName target;
  if (!layer::locate(backup, from) || host::status(from.path, true, status) != host::Found::yes ||
      status.kind != host::Kind::file || !name_new(path, nullptr, target))
    return false;
  // A copy of the bytes, so that the file and its backup stay two files that
  // change apart; when no copy can be made (a full disk, say), a second name
  // for the same bytes, which needs no space.
  if (copy_file(from.path, status, target)) return true;
  layer::DirState before = layer::before_change(target.dir);
  bool linked = !layer::fails(layer::Operation::create) && host::link_new(from.path, target.path);
  layer::after_change(target.dir, before, nullptr, linked ? target.spelling.name : nullptr,
                      target.spelling.dos_name);
  if (linked) layer::consume_departed(target.spelling);
  return linked;
}

} // namespace dos
