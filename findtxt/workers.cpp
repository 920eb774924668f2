// The workers and the writer of the search of found files.
//
// The files are jobs, numbered in the order they are given. A free worker
// takes the next job and emits its report into the ring of its own sink; as
// a worker takes its jobs in order, its ring holds their reports in order
// too. The writer writes the report of one job after the other: it reads the
// ring of the job's worker up to the job's end. A worker whose ring is full
// waits until the writer has written enough of it, so a report costs no more
// memory than the ring whatever it holds, and a writer held up by a pause
// holds up the workers.
//
// A large file without context lines is searched in pieces (pieces.h): the
// worker that took it emits a split record and sets the pieces out, and
// every worker may take them in their order, as long as its ring then holds
// nothing the writer has still to write but pieces of the same file. Each
// worker opens the file again (its handles are its own) and reads its piece
// only from the file that was split. The writer reads piece after piece from
// the ring of whoever took it.
//
// Everything the threads share is in Shared, as atomics.
#include "findtxt/workers.h"

#include "findtxt/pieces.h"
#include "findtxt/report.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <thread>

namespace findtxt {
namespace pool {

// Where threads sleep until what they wait for changes. A sleeper counts
// itself in, notes the epoch, checks again and sleeps while the epoch stays;
// whoever changes what sleepers wait for changes it first, then moves the
// epoch on when there are sleepers.
struct Signal {
  std::atomic<unsigned> epoch{0};
  std::atomic<int> sleepers{0};
};

// A file to search. The files queued at once are in one folder (Shared), so
// a job holds the rest of the path alone: a found name, mostly.
struct Job {
  char name[sizeof dos::FindResult::name];
  // Who took it, or -1: an atomic through taker_of, a plain int so that
  // making the queue writes nothing and its pages are touched only as the
  // jobs fill them.
  int worker;
};

inline std::atomic_ref<int> taker_of(Job &job) {
  return std::atomic_ref<int>(job.worker);
}

struct Shared;

struct Worker {
  Search *search;
  Shared *shared;
  int index;
  // How far the writer may read the sink's ring (the worker's), and how far
  // it has (the writer's).
  std::atomic<unsigned> published{0};
  std::atomic<unsigned> consumed{0};
  Signal wake; // for room in the ring or for its turn
  // The split whose pieces its ring holds last, or 0; the worker's own.
  unsigned ring_split = 0;
  char full_path[dos::max_path + 1]; // of its job; the worker's own
  dos::Thread thread;
};

// The file being searched in pieces; one at a time.
struct Split {
  // The split's number (bits 40 and up), its number of pieces (bits 32 to
  // 39) and the next piece to take (the low half), which the set-up stores
  // at once: one compare-exchange takes a piece of the split it belongs to.
  std::atomic<std::uint64_t> next{0};
  std::atomic<bool> busy{false};      // from the set-up to the writer's end of the file
  std::atomic<long long> size{0};     // set before next
  std::atomic<int> taker[max_pieces]; // who took each piece, or -1
  char full_path[dos::max_path + 1];  // set before next
  dos::FileId id;                     // of the file opened; set before next
};

// How far the writer is through the pieces of the head job; the writer's own.
struct Pieces {
  bool active = false;
  unsigned piece = 0, pieces = 0;
  Count first_line = 0; // of the piece, less one
  Count hits = 0;
  bool failed = false; // a piece could not be read: the rest is passed over
};

// The jobs are made by the writer, taken by the workers in their order, and
// counted as written by the writer.
struct Shared {
  Signal job_ready; // idle workers sleep here
  Signal writer_wake;
  // The worker whose records the writer waits for, or -1 for any: only that
  // one wakes it, so that the writer, asleep with every job queued, is not
  // woken by each file that another worker ends.
  std::atomic<int> awaited{-1};
  std::atomic<int> spinning{0};     // workers awake for want of a job
  std::atomic<int> turn_waiters{0}; // workers waiting for their turn
  std::atomic<bool> stopping{false};
  std::atomic<unsigned> jobs_made{0};
  std::atomic<unsigned> jobs_taken{0};
  std::atomic<unsigned> jobs_written{0};
  // The workers with a search, set before any starts; one that cannot be
  // started leaves its share of the files to the others.
  int worker_count = 0;
  int started = 0; // by the first worker, read once it has returned
  Split split;
  Pieces writing;
  // The folder of the queued jobs, written by the writer only while none is
  // queued.
  char folder[dos::max_path + 1] = "";
  std::size_t folder_length = 0;
  char head_path[dos::max_path + 1]; // the head job's path; the writer's own
  Job jobs[max_jobs];
  Worker workers[max_workers];
};

} // namespace pool

namespace {

using pool::Job;
using pool::max_jobs;
using pool::Shared;
using pool::Split;
using pool::Worker;

// A pause in a wait that stays awake; it lets another thread of the process
// run, the writer above all, when there are more threads than processors.
inline void spin_pause() {
  std::this_thread::yield();
}

// Waits until ready(): a short while awake, as what is waited for is mostly
// a few microseconds away, then asleep on the signal.
template <class Ready>
void wait_until(pool::Signal &signal, Ready ready) {
  for (int i = 0; i < spins; ++i) {
    if (ready()) return;
    spin_pause();
  }
  for (;;) {
    signal.sleepers.fetch_add(1);
    const unsigned epoch = signal.epoch.load();
    if (ready()) break;
    dos::wait_for_change(&signal.epoch, epoch);
    signal.sleepers.fetch_sub(1);
    if (ready()) return;
  }
  signal.sleepers.fetch_sub(1);
}

void notify(pool::Signal &signal, bool all = false) {
  if (signal.sleepers.load() == 0) return;
  signal.epoch.fetch_add(1);
  dos::wake_threads(&signal.epoch, all);
}

// The blocks of searchers that have stopped, kept for the next start in
// this process and otherwise left to the host at its exit: giving back pages
// that many threads have touched costs the host more than ending the process
// does, as each release makes every processor that ran them forget them.
// The main thread's, like start_searchers and stop_searchers.
struct Spares {
  void *shared = nullptr;
  void *searches[max_workers] = {};
  int search_count = 0;
};
Spares spares;

void *take_spare_search() {
  return spares.search_count > 0 ? spares.searches[--spares.search_count] : nullptr;
}

Search *new_search(const Search &model) {
  void *memory = take_spare_search();
  if (memory == nullptr) memory = dos::allocate(sizeof(Search));
  if (memory == nullptr) return nullptr;
  // Default-initialised: the large buffers are not touched before use.
  Search *search = new (memory) Search;
  search->settings = model.settings;
  search->pattern_table = model.pattern_table;
  search->before_pieces = model.before_pieces;
  search->before_pieces_context = model.before_pieces_context;
  return search;
}

void drop_search(Search *search) {
  search->~Search();
  if (spares.search_count < max_workers)
    spares.searches[spares.search_count++] = search;
  else
    dos::release(search);
}

// The search of one file, in the order of the files: header, then either
// the message that it cannot be opened or its report. before_reading is
// called once the file is open, before anything is read from it; when it
// returns true, it has searched the file itself.
template <class BeforeReading>
void search_one(Search &search, const char *full_path, BeforeReading before_reading) {
  emit_header(search.sink, full_path);
  const dos::Handle file = dos::open_read(full_path);
  if (file == dos::no_handle) {
    emit_message(search.sink, "CAN'T OPEN FILE\n");
    emit_file_end(search.sink, 0);
    return;
  }
  if (!before_reading(file)) scan_file(search, file);
  dos::close_file(file);
}

// ---- Workers -----------------------------------------------------------------

void wake_writer(const Worker &worker) {
  const int awaited = worker.shared->awaited.load();
  if (awaited < 0 || awaited == worker.index) notify(worker.shared->writer_wake);
}

// Lets the writer read everything emitted so far.
void publish(Worker &worker) {
  worker.published.store(worker.search->sink.written);
  wake_writer(worker);
}

void announce_records(Sink &sink) {
  Worker &worker = *static_cast<Worker *>(sink.consumer);
  worker.published.store(sink.announced);
  wake_writer(worker);
}

void wait_for_room(Sink &sink, unsigned needed) {
  Worker &worker = *static_cast<Worker *>(sink.consumer);
  publish(worker);
  wait_until(worker.wake,
             [&] { return needed <= worker.consumed.load() + sink.capacity - sink.written; });
  sink.room_until = worker.consumed.load() + sink.capacity;
}

// Waits until the reports of all jobs before job have been written.
void wait_for_turn(Worker &worker, unsigned job) {
  publish(worker);
  Shared &shared = *worker.shared;
  shared.turn_waiters.fetch_add(1);
  wait_until(worker.wake, [&] { return shared.jobs_written.load() == job; });
  shared.turn_waiters.fetch_sub(1);
}

// Wakes the workers asleep for want of a job when more jobs wait than
// workers are awake for them: one for one job, all of them for more, so
// that a stream of files keeps every worker awake after one wake-up.
void wake_idle_workers(Shared &shared) {
  const int waiting = static_cast<int>(shared.jobs_made.load() - shared.jobs_taken.load());
  const int awake = shared.spinning.load();
  if (waiting > awake) notify(shared.job_ready, waiting > awake + 1);
}

// The path of a job: the folder, then its name.
void job_path(const Shared &shared, const Job &job, char *path) {
  std::memcpy(path, shared.folder, shared.folder_length);
  std::memcpy(path + shared.folder_length, job.name, std::strlen(job.name) + 1);
}

// Whether the worker may take a piece of the split whose number and next
// piece are next: only when its ring holds nothing the writer has still to
// write but pieces of that split, so that the writer meets them in order.
inline unsigned split_number(std::uint64_t next) {
  return static_cast<unsigned>(next >> 40);
}
inline unsigned split_pieces(std::uint64_t next) {
  return static_cast<unsigned>(next >> 32) & 0xFF;
}

bool may_take_piece(const Worker &worker, std::uint64_t next) {
  if (static_cast<unsigned>(next) >= split_pieces(next)) return false;
  return worker.published.load() == worker.consumed.load() ||
         worker.ring_split == split_number(next);
}

// Takes the next piece of the file being split when the worker may: which
// piece, and of how many.
bool take_piece(Worker &worker, unsigned &piece, unsigned &pieces) {
  Split &split = worker.shared->split;
  std::uint64_t next = split.next.load();
  while (may_take_piece(worker, next)) {
    if (!split.next.compare_exchange_weak(next, next + 1)) continue;
    piece = static_cast<unsigned>(next);
    pieces = split_pieces(next);
    split.taker[piece].store(worker.index);
    worker.ring_split = split_number(next);
    wake_writer(worker);
    return true;
  }
  return false;
}

enum class Task { job, piece, stop };

// The next piece to take (number of pieces) or job, in that order, or the
// end.
Task take_task(Worker &worker, unsigned &number, unsigned &pieces) {
  Shared &shared = *worker.shared;
  auto something = [&] {
    return shared.jobs_taken.load() != shared.jobs_made.load() || shared.stopping.load() ||
           may_take_piece(worker, shared.split.next.load());
  };
  for (;;) {
    shared.spinning.fetch_add(1);
    for (int i = 0; i < spins && !something(); ++i) spin_pause();
    shared.spinning.fetch_sub(1);
    // Asleep, the worker no longer counts as awake: the writer wakes it.
    wait_until(shared.job_ready, something);
    if (take_piece(worker, number, pieces)) return Task::piece;
    unsigned taken = shared.jobs_taken.load();
    if (taken == shared.jobs_made.load()) {
      if (shared.stopping.load()) return Task::stop;
      continue;
    }
    // Several jobs at once while many wait, so that the workers meet less
    // often on the count of those taken; a few, so that each report is soon
    // with the writer.
    const unsigned waiting = shared.jobs_made.load() - taken;
    const unsigned workers = static_cast<unsigned>(std::max(shared.worker_count, 1));
    const unsigned batch = std::clamp(waiting / (4 * workers), 1u, 8u);
    if (!shared.jobs_taken.compare_exchange_weak(taken, taken + batch)) continue;
    number = taken;
    pieces = batch;
    // Jobs left for workers asleep: one awake wakes them, so that the writer
    // seldom pays for it.
    wake_idle_workers(shared);
    return Task::job;
  }
}

// The file being split, opened again by its path; no_handle unless it is
// still the file that was split. So a file renamed over or deleted since
// makes the piece a read error, and never lends it lines of another file.
dos::Handle open_again(const Split &split) {
  const dos::Handle file = dos::open_read(split.full_path);
  dos::FileId id;
  if (file == dos::no_handle || (dos::file_identity(file, id) && id == split.id)) return file;
  dos::close_file(file);
  return dos::no_handle;
}

// Searches one piece of the file being split: through the file open as
// file, or (no_handle) through a handle of its own.
void search_piece(Worker &worker, unsigned piece, unsigned pieces, dos::Handle file) {
  Shared &shared = *worker.shared;
  const Split &split = shared.split;
  Sink &sink = worker.search->sink;
  const long long size = split.size.load();
  const dos::Handle own = file != dos::no_handle ? file : open_again(split);
  if (own == dos::no_handle) {
    emit_piece_end(sink, 0, 0, true);
  } else {
    const long long start = piece_start(own, size, piece, pieces);
    const long long end = piece + 1 < pieces ? piece_start(own, size, piece + 1, pieces) : no_start;
    // A read error where a piece is to begin or end stops the search there,
    // as it would stop one pass through the file; else the pieces beside it
    // could disagree on where one ends and the next begins.
    if (start == unreadable || end == unreadable)
      emit_piece_end(sink, 0, 0, true);
    else if (start < 0 || (end >= 0 && end <= start))
      emit_piece_end(sink, 0, 0, false);
    else if (!dos::seek_read(own, start))
      emit_piece_end(sink, 0, 0, true);
    else {
      // Its hits are numbered within the piece: the writer makes their lines.
      sink.numbers_final = false;
      scan_piece(*worker.search, own, end < 0 ? -1 : end - start);
      sink.numbers_final = true;
    }
    if (own != file) dos::close_file(own);
  }
  publish(worker);
}

// Searches the open file of the worker's job in pieces when it is large, no
// context lines are shown, a line without the patterns' literals is no hit
// (so that the report is small beside the file: the writer alone writes it,
// and a report as large as the file comes faster from one worker) and no
// other file is being split; false, having done nothing, otherwise.
bool search_in_pieces(Worker &worker, dos::Handle file) {
  Search &search = *worker.search;
  Shared &shared = *worker.shared;
  Split &split = shared.split;
  const Settings &settings = search.settings;
  if (search.byte_by_byte_only || settings.before_count != 0 || settings.after_count != 0)
    return false;
  prepare_prefilter(search);
  if (!search.prefilter.active || search.prefilter.decided_hit) return false;
  const unsigned pieces = pieces_for(dos::file_size(file), shared.worker_count);
  dos::FileId id;
  if (pieces < 2 || !dos::file_identity(file, id) || split.busy.exchange(true)) return false;
  split.size.store(dos::file_size(file));
  std::memcpy(split.full_path, worker.full_path, std::strlen(worker.full_path) + 1);
  split.id = id;
  for (unsigned i = 0; i < pieces; ++i) split.taker[i].store(-1);
  if (search.before_pieces != nullptr) search.before_pieces(search.before_pieces_context);
  const std::uint64_t number = (split_number(split.next.load()) + 1) & 0xFFFFFF;
  split.next.store(number << 40 | std::uint64_t{pieces} << 32);
  emit_split(search.sink, pieces);
  worker.ring_split = static_cast<unsigned>(number);
  publish(worker);
  notify(shared.job_ready, true);
  unsigned piece, of;
  while (take_piece(worker, piece, of)) search_piece(worker, piece, of, file);
  return true;
}

// The search of the file of job by a worker.
void search_job(Worker &worker, unsigned job) {
  Search &search = *worker.search;
  worker.ring_split = 0;
  search_one(search, worker.full_path, [&](dos::Handle file) {
    // The output list that this run writes is read only once everything
    // before it is in it.
    const dos::Handle output_list = search.settings.output_list;
    if (output_list != dos::no_handle && dos::same_file(file, output_list)) {
      wait_for_turn(worker, job);
      return false;
    }
    return search_in_pieces(worker, file);
  });
}

// Gives the worker at index a search context like model's; false for want
// of memory.
bool make_worker(Shared &shared, int index, const Search &model) {
  Search *search = new_search(model);
  if (search == nullptr) return false;
  Worker &worker = shared.workers[index];
  worker.search = search;
  worker.shared = &shared;
  worker.index = index;
  search->sink.make_room = wait_for_room;
  search->sink.announce = announce_records;
  search->sink.consumer = &worker;
  return true;
}

void work(void *context);

// The first worker starts the others, so that the main thread goes on at
// once (to read the folder, mostly) while they start.
void work_first(void *context) {
  Shared &shared = *static_cast<Worker *>(context)->shared;
  int started = 1;
  while (started < shared.worker_count &&
         dos::start_thread(shared.workers[started].thread, work, &shared.workers[started]))
    ++started;
  shared.started = started;
  work(context);
}

void work(void *context) {
  Worker &worker = *static_cast<Worker *>(context);
  Shared &shared = *worker.shared;
  // A worker opens and closes one file after another; the pieces of a split
  // file that it searches through its own handle are its alone too.
  dos::own_handles();
  unsigned number, pieces;
  for (;;) {
    const Task task = take_task(worker, number, pieces);
    if (task == Task::stop) return;
    if (task == Task::piece) {
      search_piece(worker, number, pieces, dos::no_handle);
      continue;
    }
    for (unsigned i = 0; i < pieces; ++i)
      taker_of(shared.jobs[(number + i) % max_jobs]).store(worker.index);
    wake_writer(worker);
    for (unsigned i = 0; i < pieces; ++i) {
      job_path(shared, shared.jobs[(number + i) % max_jobs], worker.full_path);
      search_job(worker, number + i);
      publish(worker);
    }
  }
}

// ---- The writer --------------------------------------------------------------

// Takes what a record that stopped the writer tells: true at the end of the
// head job's report.
bool note_stop(Searchers &searchers, const Stop &stop, const char *full_path) {
  Shared &shared = *searchers.shared;
  pool::Pieces &writing = shared.writing;
  if (stop.at == Record::file_end) return true;
  if (stop.at == Record::split) writing = pool::Pieces{true, 0, stop.pieces, 0, 0, false};
  if (stop.at != Record::piece_end) return false;
  if (!writing.failed) {
    writing.first_line += stop.lines;
    writing.hits += stop.hits;
    if (stop.read_error) {
      write_read_error(*searchers.writer);
      writing.failed = true;
    }
  }
  if (++writing.piece != writing.pieces) return false;
  write_end_of_pieces(*searchers.writer, writing.hits, full_path);
  writing = pool::Pieces{};
  shared.split.busy.store(false);
  return true;
}

// Writes what has been published of the head job's report; false when there
// was nothing to write and wait is false.
bool write_head(Searchers &searchers, bool wait) {
  Shared &shared = *searchers.shared;
  const unsigned head = shared.jobs_written.load();
  if (head == shared.jobs_made.load()) return false;
  Job &job = shared.jobs[head % max_jobs];
  const char *full_path = shared.head_path;
  const pool::Pieces &writing = shared.writing;
  // Whose ring holds what comes next: the job's worker's, or that of the one
  // who took the next piece.
  auto source = [&] {
    return writing.active ? shared.split.taker[writing.piece].load() : taker_of(job).load();
  };
  auto ready = [&] {
    const int index = source();
    if (shared.awaited.load() != index) shared.awaited.store(index);
    if (index < 0) return false;
    const Worker &worker = shared.workers[index];
    return worker.published.load() != worker.consumed.load();
  };
  if (!ready()) {
    if (!wait) return false;
    // Jobs the writer made without waking anyone must not wait for it.
    wake_idle_workers(shared);
    wait_until(shared.writer_wake, ready);
  }
  Worker &worker = shared.workers[source()];
  const Sink &sink = worker.search->sink;
  Stop stop;
  const unsigned at =
      write_records(*searchers.writer, sink.ring, sink.capacity, worker.consumed.load(),
                    worker.published.load(), full_path, writing.first_line, writing.failed, stop);
  worker.consumed.store(at);
  notify(worker.wake);
  // A worker whose ring the writer emptied may now take a piece.
  if (shared.split.busy.load()) notify(shared.job_ready, true);
  if (note_stop(searchers, stop, full_path)) {
    taker_of(job).store(-1);
    shared.jobs_written.store(head + 1);
    if (head + 1 != shared.jobs_made.load())
      job_path(shared, shared.jobs[(head + 1) % max_jobs], shared.head_path);
    // Someone may wait for its turn.
    if (shared.turn_waiters.load() > 0)
      for (int i = 0; i < searchers.workers; ++i) notify(shared.workers[i].wake);
  }
  return true;
}

} // namespace

void start_searchers(Searchers &searchers, Search &own, Writer &writer, int workers) {
  searchers = Searchers{&writer, nullptr, nullptr, 0};
  void *memory = nullptr;
  if (workers > 1) {
    memory = spares.shared != nullptr ? spares.shared : dos::allocate(sizeof(Shared));
    spares.shared = nullptr;
  }
  Shared *shared = memory != nullptr ? new (memory) Shared : nullptr;
  searchers.shared = shared;
  if (shared != nullptr) {
    // Every worker's search is made here, so that the run's blocks are
    // allocated in the same order whatever the threads do.
    int made = 0;
    while (made < std::min(workers, max_workers) && make_worker(*shared, made, own)) ++made;
    shared->worker_count = made;
    if (made > 0 && dos::start_thread(shared->workers[0].thread, work_first, &shared->workers[0]))
      searchers.workers = made;
  }
  if (searchers.workers == 0) {
    searchers.own = &own;
    write_through(writer, own.sink);
  }
}

void search_file(Searchers &searchers, const char *full_path, std::size_t folder_length) {
  if (searchers.workers == 0) {
    searchers.writer->full_path = full_path;
    search_one(*searchers.own, full_path, [](dos::Handle) { return false; });
    write_sink(*searchers.writer, searchers.own->sink, full_path);
    return;
  }
  Shared &shared = *searchers.shared;
  // A name too long for a job (none that a directory search gives) makes
  // the whole path its folder.
  if (std::strlen(full_path + folder_length) >= sizeof Job::name)
    folder_length = std::strlen(full_path);
  if (folder_length != shared.folder_length ||
      std::memcmp(full_path, shared.folder, folder_length) != 0) {
    finish_files(searchers);
    std::memcpy(shared.folder, full_path, folder_length);
    shared.folder_length = folder_length;
  }
  const unsigned made = shared.jobs_made.load();
  while (made - shared.jobs_written.load() == max_jobs) write_head(searchers, true);
  Job &job = shared.jobs[made % max_jobs];
  std::memcpy(job.name, full_path + folder_length, std::strlen(full_path + folder_length) + 1);
  taker_of(job).store(-1);
  if (made == shared.jobs_written.load()) job_path(shared, job, shared.head_path);
  shared.jobs_made.store(made + 1);
  wake_idle_workers(shared);
  while (write_head(searchers, false)) {
  }
}

void finish_files(Searchers &searchers) {
  if (searchers.workers == 0) return;
  while (write_head(searchers, true)) {
  }
}

void stop_searchers(Searchers &searchers) {
  if (Shared *shared = searchers.shared) {
    shared->stopping.store(true);
    notify(shared->job_ready, true);
    if (searchers.workers > 0) {
      dos::join_thread(shared->workers[0].thread);
      for (int i = 1; i < shared->started; ++i) dos::join_thread(shared->workers[i].thread);
    }
    for (int i = 0; i < shared->worker_count; ++i) drop_search(shared->workers[i].search);
    shared->~Shared();
    spares.shared = shared;
  }
}

} // namespace findtxt
