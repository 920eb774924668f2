// The DOS and console services both programs use, and nothing else of the
// machine. Everything above this header is free of operating-system headers.
// The services are written once in common/ over the host interface
// (common/host.h); one folder per platform implements that interface and the
// console (common/linux/ for Linux).
//
// Paths given to these services are DOS paths: an optional drive ("C:"),
// directories separated by backslashes, and 8.3 names. The layer maps them
// onto the host's file system.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos {

// Longest path, DOS or host, that the layer accepts, without its terminator.
// Buffers that hold a path are max_path + 1 bytes.
constexpr int max_path = 4095;

// ---- Directory search ------------------------------------------------------

// Attribute 1: normal and read-only files only.
constexpr int attr_files = 1;

struct FindResult {
  int search = -1; // the layer's search state
  int next = 0;
  char name[13] = {}; // base name, dot and extension in capitals, zero-terminated
};

// The first file matching spec (directory part plus a name part with the DOS
// wildcards). False when nothing matches or the directory does not exist.
// Attribute 1 (as 0) finds regular files, read-only ones included. The bit
// 2 adds hidden files, 16 directories; 4 (system) and 32 (archive) change
// nothing, and 8 (the volume label) finds nothing, as there is none.
bool find_first(const char *spec, int attribute, FindResult &result);
// The next file of the same search; false when there is none.
bool find_next(FindResult &result);

// ---- Files -----------------------------------------------------------------

// A handle of an open file; negative means none.
using Handle = int;
constexpr Handle no_handle = -1;

// Opens for reading without translation: bytes exactly as stored.
Handle open_read(const char *path);
// Reads up to size bytes: the count, 0 at the end of the file, negative on error.
int read_block(Handle file, char *buffer, int size);
// Whether two open handles name the same file (however it is named).
bool same_file(Handle a, Handle b);
// Which file an open handle reads, as a value to compare and nothing else:
// handles of one file have equal ids however each was opened, and a file put
// under its name later has another. The fields mean nothing above the layer.
struct FileId {
  std::uint64_t volume;
  std::uint64_t number;
  std::uint64_t generation;
};
inline bool operator==(const FileId &a, const FileId &b) {
  return a.volume == b.volume && a.number == b.number && a.generation == b.generation;
}
// The id of the file open as file; false when the host cannot tell.
bool file_identity(Handle file, FileId &id);
// The size in bytes of a regular file open for reading, as it was when it
// was opened; negative for any other file, or when the host cannot tell.
long long file_size(Handle file);
// Moves a handle open for reading to offset bytes from the start of its
// regular file; what was read ahead is dropped. False when it cannot.
bool seek_read(Handle file, long long offset);
//
// Threads. open_read, read_block, same_file, file_identity, file_size,
// seek_read and close_file of a handle that open_read gave may be called from
// several threads at once, each thread on handles of its own. They may also
// run while the main thread calls find_next, reads or writes a handle of its
// own (write_text, flush_file, read_char) or uses standard output, the screen
// and the keyboard. Every other service is called on the main thread only, and
// find_first and the services that create, rename, delete or restore files
// only while no other thread is inside one of the calls above. A handle is
// used by one thread at a time; the thread that closes it must have opened it
// or been handed it after the opener's last use (never one that a thread
// opened after own_handles). A read error of one handle has no effect on
// another.

// Opens a text stream for reading: CR LF reads as LF, a lone CR stays, Ctrl-Z
// ends the text.
Handle open_text_read(const char *path);
constexpr int text_end = -1;   // end of the text (end of file or Ctrl-Z)
constexpr int text_error = -2; // a read error
// The next character (0 to 255) of a text stream, or text_end or text_error.
int read_char(Handle stream);
// The next characters of a text stream, as read_char gives them, into buffer:
// up to size of them, lines and all. Their count, 0 at the end of the text,
// or text_error. A read error comes after the characters read before it.
int read_text(Handle stream, char *buffer, int size);

// The list files (the /I list and findtxt's /O list): a regular file only,
// reached through a symbolic link only where the user running the program
// owns that link; a FIFO, a device or a folder is refused at once, without
// waiting. open_list_read opens one as a text stream for reading.
Handle open_list_read(const char *path);
// Opens a list file as a text stream for appending; created when missing.
// LF writes as CR LF.
Handle open_append(const char *path);
// Creates a new file for writing text: LF writes as CR LF. It is created
// exclusively: no_handle when path already names an entry. Its text is written
// beside it and appears under path only when close_file succeeds; a failed
// write or close, or abandon_file, leaves nothing under path. When path was
// renamed away by this process, the new file takes that file's host spelling
// and permission bits (plus owner write), and its owner, group and extended
// attributes as far as the process may set them.
Handle create_file(const char *path);
// Writes text; every LF becomes CR LF, all other bytes go as they are.
// False when the write failed.
bool write_text(Handle file, const char *text, std::size_t length);
// Hands what was written so far to the host; false when that failed.
bool flush_file(Handle file);
// Closes any handle; false when buffered data could not be written (or, for
// a created file, could not be put under its name).
bool close_file(Handle file);
// Closes a created file and discards it: nothing appears under its name.
void abandon_file(Handle file);

// close_file of a created file in two halves, so that its text reaches the
// disk while the program goes on: the sync of one file need not hold up the
// next. Commits end in the order they were begun; one still under way when
// the program ends is discarded. The first begin_commit starts a thread of
// the layer's own (start_thread) that runs until the process ends; where
// none can be started, each commit is made durable at once instead.
//
// Durability: when end_commit gives done, the file's text is on the disk
// under its name, and so is every change of a name that the commit made or
// that came before it in its folder (a backup's name among them): a power
// loss after that leaves the name holding the new text. First the text is
// made durable, then it takes its name, then the folder is synced (once for
// the commits that end together).
constexpr int max_commits = 1024;
// Whether begin_commit of the created file finds room beside the commits
// under way: at most max_commits, fewer where the host lets the process hold
// fewer files open (each commit holds its file open until it ends), and
// their names. Ending the oldest commit makes room; with none under way
// there is room.
bool commit_room(Handle file);
// Begins the commit of a created file: its text is handed to the host and
// made durable in the background, and the handle is free at once. The file
// appears under its name only when end_commit says so. False, with nothing
// under its name, when the commit failed at once (as close_file would) or
// there was no room.
bool begin_commit(Handle file);
// failed: the commit could not be made durable, and nothing of its file is
// under its name; for a new text of create_rewrite, the original is under its
// name again (put_back). failed_in_backup: so, but the original could not be
// put back and is only under its backup name.
enum class Commit { done, failed, failed_in_backup, pending, none };
// Ends the oldest commit under way: once its text and name are durable,
// gives done. With wait false, pending while the text is not durable yet
// (the commit stays under way). none when no commit is under way.
Commit end_commit(bool wait);

// Rewriting a file: it is opened once for reading (open_text_read), and
// that handle is what make_backup backs up and what is read; create_rewrite
// makes its new text, which is written and committed as a created file;
// put_back after a failure.
enum class Backup { failed, linked, renamed };
// Gives the file open as original, which path names, the name backup (which
// must name nothing). linked: as a second name, so that path still names the
// file until its new text takes its place in one step; path then always
// holds the original or the complete new text. renamed: the file was
// renamed to backup, and path names nothing until the new text is
// committed: so where the host has no hard links, for a symbolic link (the
// backup is the link itself) and for a read-only file. failed, with nothing
// changed, also when path no longer names the file open as original (or,
// for a link, no longer leads to it).
Backup make_backup(Handle original, const char *path, const char *backup);
// Creates the new text of the file open as original, at path, that
// make_backup gave the name backup: as create_file where path names nothing
// (renamed), else a file that takes the place of the original under path at
// its commit, in its host spelling, with its permission bits (plus owner
// write), owner, group and extended attributes, unless path names another
// file by then (the commit then fails and that file is left as it is).
Handle create_rewrite(Handle original, const char *path, const char *backup);
// Puts the original back under path after its rewrite failed: nothing to do
// where path names the backup's file still, else a copy of the backup, else
// the backup renamed back. False when none could be done.
bool put_back(const char *backup, const char *path);

// Whether the process can open count more files at once (up to 8): false
// when its limit on open files leaves fewer.
bool files_to_spare(int count);

// Renames a file; fails when new_path already names an entry.
bool rename_file(const char *old_path, const char *new_path);
// What path names: nothing; a file to which rename_file of this process
// gave its new name, by the file's identity however path is spelled
// (restore_file keeps that file as it is); or another entry. renamed_here
// too when that cannot be told (memory ran out), so that a caller keeps what
// may be such a file.
enum class Holder { nothing, renamed_here, other };
Holder holder_of(const char *path);
// Deletes a file; fails for a read-only file.
bool delete_file(const char *path);
// Puts the exact bytes of backup under path again (path must name nothing),
// with its permission bits and, as far as the process may set them, its
// owner, group and extended attributes; backup stays as it is. False when
// that could not be done.
bool restore_file(const char *backup, const char *path);

// ---- Folder locks ----------------------------------------------------------

// taken: the lock is held. busy: another process held it for all of
// layer::folder_lock_wait_ms (common/tuning.h). unavailable: the folder cannot be locked: it cannot
// be resolved or opened, its file system has no locks, or an interrupt came while waiting. Only
// taken holds a lock.
enum class FolderLock { taken, busy, unavailable };
// Takes an exclusive lock on the folder that holds the last component of
// dos_path, waiting at most folder_lock_wait_ms while another process holds
// it. The lock is advisory: it holds off only processes that ask for it too,
// and none of the other services needs it. A process holds one folder lock at
// most: taking one first releases the one held, so two processes never wait
// on each other. The lock ends with unlock_folder or with the process.
FolderLock lock_folder(const char *dos_path);
// Releases the folder lock held, if any.
void unlock_folder();

// ---- Memory ----------------------------------------------------------------

// The programs' dynamic memory; null when none is left. The layer's own
// tables come from the same heap.
void *allocate(std::size_t size);
void release(void *block);
// Whether an allocation, the programs' or the layer's own, failed since the
// last call: a search that found nothing may have lacked the memory to look.
bool memory_ran_out();

// ---- Standard output -------------------------------------------------------

// Buffered; every LF is written as CR LF. Flushed before every screen write,
// every keyboard read and at exit.
void out_write(const char *text, std::size_t length);
void out_text(const char *text);
void out_format(const char *format, ...) __attribute__((format(printf, 1, 2)));
void out_flush();

// Bytes of a file or of a token, written as out_write does. Where standard
// output is a terminal, which would act on control characters, each of them
// but TAB, CR and LF, and DEL too, is written in caret notation: ESC as "^[",
// DEL as "^?". Bytes from 80h up, and every byte elsewhere, go as they are.
void out_shown(const char *text, std::size_t length);
// The bytes that out_shown would write for text, into shown (room for
// 2 * length bytes), for output that waits before it is written: their count.
std::size_t shown_text(const char *text, std::size_t length, char *shown);
// Whether standard output is a terminal (the console on Windows).
bool out_is_terminal();

// ---- Screen and keyboard ---------------------------------------------------

// The 80 x 25 text screen, rows and columns from 1.
void set_cursor(int row, int column);
// Puts a character with a PC video attribute at the cursor; the cursor stays.
void write_char_attr(char character, int attribute);
// Waits for one key without echo and returns its code; at the end of input it
// returns 0 at once. An extended key (a cursor or function key) gives two
// codes, one per call: 0, then its scan code without waiting. Redirected
// input gives one code per byte.
int read_key();
constexpr int no_key = -1;
// A key already waiting, without echo, or no_key. Takes nothing from
// redirected input.
int take_waiting_key();
// Reads one line with echo into buffer (size bytes with the terminator); the
// line end is not stored, the rest of a longer line is dropped. Standard
// output then shows the line as typed and a line end: written to it when
// input or output is redirected, the terminal's own echo otherwise. False at
// the end of input (or after a deferred interrupt), with an empty buffer and
// a line end on standard output.
bool read_input_line(char *buffer, std::size_t size);

// ---- Threads ---------------------------------------------------------------

// The processors this process may run on (its affinity mask), at least 1.
int processor_count();
// Runs body(context) on a new thread. Interrupts never reach such a thread:
// they are handled on the main thread as start describes. False when no
// thread could be started. Called on the main thread. Nothing waits for the
// thread: it runs until body returns or the process ends, as the layer's
// own threads do. A process starts a few such threads at most.
bool start_thread(void (*body)(void *context), void *context);
// A thread that is waited for (join_thread). The fields are the layer's.
struct Thread {
  void (*body)(void *context) = nullptr;
  void *context = nullptr;
  std::uintptr_t host = 0;
};
// The same, for a thread that join_thread waits for; thread stays in place
// until then. Any thread may start one.
bool start_thread(Thread &thread, void (*body)(void *context), void *context);
// Waits until body has returned on the thread that start_thread started as
// thread, and frees what the host held for it. Called once for each such
// thread, by another thread.
void join_thread(Thread &thread);
// Makes the files that the calling thread, one that start_thread started,
// opens from now on its own, so that the host need not make the opens and
// closes of many threads wait for one another (on Linux the thread takes a
// table of file descriptors of its own). Such a thread uses and closes the
// handles it opens itself and hands none to another; the handles open before
// the call stay usable on every thread.
void own_handles();
// Sleeps while the 32-bit word at address holds value, until wake_threads
// for that address; it may also return early, so callers check again. The
// word is changed and read by the threads as an atomic.
void wait_for_change(const void *address, unsigned value);
// Wakes one thread (or all) that wait_for_change put to sleep on address.
void wake_threads(const void *address, bool all);

// ---- The user's shell ------------------------------------------------------

// The command interpreter in which users of this host type the programs'
// command lines, for the texts that show such lines: a POSIX shell, which
// needs wildcards, backslashes and blanks quoted, or cmd.exe, which hands
// wildcards and backslashes on as typed.
enum class Shell { posix, cmd };
Shell user_shell();

// ---- Process ---------------------------------------------------------------

// Called first by each program: sets up standard output, the screen and the
// handling of interrupts. An interrupt is Ctrl-C, SIGTERM, SIGHUP, or a write
// to standard output whose reader has gone (a broken pipe). With
// defer_interrupts it only sets a flag that the program polls with
// interrupted(), and makes a waiting read (keyboard, list file) fail;
// otherwise it ends the program at once, after restoring the terminal and
// flushing standard output.
void start(bool defer_interrupts);
bool interrupted();
// Ends the program: flushes standard output, closes open files, restores the
// terminal. After an interrupt it ends the program as the interrupt would
// have (by its signal; SIGPIPE for a broken pipe).
[[noreturn]] void finish(int status);

} // namespace dos
