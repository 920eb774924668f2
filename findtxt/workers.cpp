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
// Everything the threads share is in Shared, as atomics.
#include "findtxt/workers.h"

#include "findtxt/report.h"

#include <atomic>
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

// Files queued ahead of the writer, at most. A job's path takes one page.
constexpr unsigned max_jobs = 128;

struct Job {
  char full_path[dos::max_path + 1];
  std::atomic<int> worker; // who took it, or -1
};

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
};

// The jobs are made by the writer, taken by the workers in their order, and
// counted as written by the writer.
struct Shared {
  Signal job_ready; // idle workers sleep here
  Signal writer_wake;
  std::atomic<int> spinning{0}; // workers awake for want of a job
  std::atomic<bool> stopping{false};
  std::atomic<unsigned> jobs_made{0};
  std::atomic<unsigned> jobs_taken{0};
  std::atomic<unsigned> jobs_written{0};
  Job jobs[max_jobs];
  Worker workers[max_workers];
};

} // namespace pool

namespace {

using pool::Job;
using pool::max_jobs;
using pool::Shared;
using pool::Worker;

// A pause in a wait that stays awake; it lets another thread of the process
// run, the writer above all, when there are more threads than processors.
inline void spin_pause() {
  std::this_thread::yield();
}

// Waits until ready(): a short while awake, as what is waited for is mostly
// a few microseconds away, then asleep on the signal.
constexpr int spins = 100;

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

Search *new_search(const Search &model) {
  void *memory = dos::allocate(sizeof(Search));
  if (memory == nullptr) return nullptr;
  // Default-initialised: the large buffers are not touched before use.
  Search *search = new (memory) Search;
  search->settings = model.settings;
  search->pattern_table = model.pattern_table;
  return search;
}

void drop_search(Search *search) {
  search->~Search();
  dos::release(search);
}

// The search of one file, in the order of the files: header, then either
// the message that it cannot be opened or its report. before_reading is
// called once the file is open, before anything is read from it.
template <class BeforeReading>
void search_one(Search &search, const char *full_path, BeforeReading before_reading) {
  emit_header(search.sink, full_path);
  const dos::Handle file = dos::open_read(full_path);
  if (file == dos::no_handle) {
    emit_message(search.sink, "CAN'T OPEN FILE\n");
    emit_file_end(search.sink, 0);
    return;
  }
  before_reading(file);
  scan_file(search, file);
  dos::close_file(file);
}

// ---- Workers -----------------------------------------------------------------

// Lets the writer read everything emitted so far.
void publish(Worker &worker) {
  worker.published.store(worker.search->sink.written);
  notify(worker.shared->writer_wake);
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
  wait_until(worker.wake, [&] { return shared.jobs_written.load() == job; });
}

// Jobs the writer lets wait before it wakes a worker.
constexpr unsigned jobs_per_wake = 4;

// Wakes a worker asleep for want of a job when none is awake for it.
void wake_idle_worker(Shared &shared) {
  if (shared.spinning.load() == 0) notify(shared.job_ready);
}

// The next job, or false when the workers stop.
bool take_job(Shared &shared, unsigned &job) {
  auto job_or_stop = [&] {
    return shared.jobs_taken.load() != shared.jobs_made.load() || shared.stopping.load();
  };
  for (;;) {
    shared.spinning.fetch_add(1);
    for (int i = 0; i < spins && !job_or_stop(); ++i) spin_pause();
    shared.spinning.fetch_sub(1);
    // Asleep, the worker no longer counts as awake: the writer wakes it.
    wait_until(shared.job_ready, job_or_stop);
    unsigned taken = shared.jobs_taken.load();
    if (taken == shared.jobs_made.load()) {
      if (shared.stopping.load()) return false;
      continue;
    }
    if (!shared.jobs_taken.compare_exchange_weak(taken, taken + 1)) continue;
    job = taken;
    // More jobs than this one: another worker may take them, so the writer
    // need not wake it.
    if (taken + 1 != shared.jobs_made.load()) wake_idle_worker(shared);
    return true;
  }
}

void work(void *context) {
  Worker &worker = *static_cast<Worker *>(context);
  Shared &shared = *worker.shared;
  Search &search = *worker.search;
  const dos::Handle output_list = search.settings.output_list;
  unsigned job;
  while (take_job(shared, job)) {
    Job &taken = shared.jobs[job % max_jobs];
    taken.worker.store(worker.index);
    notify(shared.writer_wake);
    // The output list that this run writes is read only once everything
    // before it is in it.
    search_one(search, taken.full_path, [&](dos::Handle file) {
      if (output_list != dos::no_handle && dos::same_file(file, output_list))
        wait_for_turn(worker, job);
    });
    publish(worker);
  }
}

// ---- The writer --------------------------------------------------------------

// Writes what the head job's worker has published; false when there was
// nothing to write and wait is false.
bool write_head(Searchers &searchers, bool wait) {
  Shared &shared = *searchers.shared;
  const unsigned head = shared.jobs_written.load();
  if (head == shared.jobs_made.load()) return false;
  Job &job = shared.jobs[head % max_jobs];
  auto ready = [&] {
    const int index = job.worker.load();
    if (index < 0) return false;
    const Worker &worker = shared.workers[index];
    return worker.published.load() != worker.consumed.load();
  };
  if (!ready()) {
    if (!wait) return false;
    // Jobs the writer made without waking anyone must not wait for it.
    if (shared.jobs_taken.load() != shared.jobs_made.load()) wake_idle_worker(shared);
    wait_until(shared.writer_wake, ready);
  }
  Worker &worker = shared.workers[job.worker.load()];
  const Sink &sink = worker.search->sink;
  bool done;
  const unsigned at =
      write_records(*searchers.writer, sink.ring, sink.capacity, worker.consumed.load(),
                    worker.published.load(), job.full_path, done);
  worker.consumed.store(at);
  if (done) {
    job.worker.store(-1);
    shared.jobs_written.store(head + 1);
    // Someone may wait for its turn.
    for (int i = 0; i < searchers.workers; ++i) notify(shared.workers[i].wake);
  } else {
    notify(worker.wake);
  }
  return true;
}

} // namespace

void start_searchers(Searchers &searchers, Search &own, Writer &writer, int workers) {
  searchers = Searchers{&writer, nullptr, nullptr, 0};
  void *memory = workers > 1 ? dos::allocate(sizeof(Shared)) : nullptr;
  Shared *shared = memory != nullptr ? new (memory) Shared : nullptr;
  searchers.shared = shared;
  for (int i = 0; shared != nullptr && i < workers && i < max_workers; ++i) {
    Search *search = new_search(own);
    if (search == nullptr) break;
    Worker &worker = shared->workers[i];
    worker.search = search;
    worker.shared = shared;
    worker.index = i;
    search->sink.make_room = wait_for_room;
    search->sink.consumer = &worker;
    if (!dos::start_thread(work, &worker)) {
      drop_search(search);
      break;
    }
    ++searchers.workers;
  }
  if (searchers.workers == 0) {
    searchers.own = &own;
    write_through(writer, own.sink);
  }
}

void search_file(Searchers &searchers, const char *full_path) {
  if (searchers.workers == 0) {
    searchers.writer->full_path = full_path;
    search_one(*searchers.own, full_path, [](dos::Handle) {});
    write_sink(*searchers.writer, searchers.own->sink, full_path);
    return;
  }
  Shared &shared = *searchers.shared;
  const unsigned made = shared.jobs_made.load();
  while (made - shared.jobs_written.load() == max_jobs) write_head(searchers, true);
  Job &job = shared.jobs[made % max_jobs];
  std::strcpy(job.full_path, full_path);
  job.worker.store(-1);
  shared.jobs_made.store(made + 1);
  // A worker woken takes a few jobs and wakes another while more are left,
  // so the writer need not pay for a wake-up per file.
  if (made + 1 - shared.jobs_taken.load() >= jobs_per_wake) wake_idle_worker(shared);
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
    dos::join_threads();
    for (int i = 0; i < searchers.workers; ++i) drop_search(shared->workers[i].search);
    shared->~Shared();
    dos::release(shared);
  }
}

} // namespace findtxt
