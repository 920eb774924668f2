// The sync thread: it takes the files handed over as one batch, once enough
// of them wait or the main thread waits for one, and has the host sync them
// together.
#include "common/syncer.h"

#include "common/thread_lock.h"

#include <atomic>

namespace dos::layer {
namespace {

// What the main thread and the sync thread share, all of it guarded by lock
// but the two words they sleep on, which count the changes each waits for.
// The counters only grow; the file handed over as number n is in
// files[n % max_syncs]. Handed over: [0, queued); taken by the sync thread:
// [0, taken); synced: [0, synced); taken back by the main thread: [0, ended).
struct SyncQueue {
  ThreadLock lock;
  std::atomic<unsigned> work{0}; // the sync thread sleeps on it
  std::atomic<unsigned> done{0}; // the main thread sleeps on it
  host::File files[max_syncs] = {};
  bool good[max_syncs] = {};
  long queued = 0, taken = 0, synced = 0, ended = 0;
  // A batch waits until this many files are handed over, unless the main
  // thread waits for an outcome: each sync of the file system costs about as
  // much however few files it holds, and holds up the rewriting of the next
  // ones while the file system commits its journal.
  int batch_files = max_syncs / 4;
  bool hurry = false; // the main thread waits: sync what there is
};
SyncQueue queue;

// Whether the thread runs; asked of start_thread once, on the main thread.
enum class Thread { untried, running, none };
Thread thread = Thread::untried;

// The sync thread's own state: the batch in hand.
struct Batch {
  long first;
  int count;
  host::File files[max_syncs];
  bool good[max_syncs];
};
Batch batch;

bool batch_ready() {
  long waiting = queue.queued - queue.taken;
  return waiting >= queue.batch_files || (waiting > 0 && queue.hurry);
}

// Tells the thread that sleeps on word that something changed.
void signal_change(std::atomic<unsigned> &word) {
  word.fetch_add(1);
  wake_threads(&word, false);
}

// Sleeps, with the lock held on entry and on return, until ready() holds;
// the other thread changes word whenever it may have made it hold.
template <typename Ready>
void sleep_until(std::atomic<unsigned> &word, Ready ready) {
  while (!ready()) {
    unsigned seen = word.load();
    queue.lock.give();
    wait_for_change(&word, seen);
    queue.lock.take();
  }
}

// Runs until the process ends.
void sync_batches(void *context) {
  Batch &mine = *static_cast<Batch *>(context);
  queue.lock.take();
  for (;;) {
    sleep_until(queue.work, batch_ready);
    mine.first = queue.taken;
    mine.count = static_cast<int>(queue.queued - queue.taken);
    for (int i = 0; i < mine.count; ++i) mine.files[i] = queue.files[(mine.first + i) % max_syncs];
    queue.taken = queue.queued;
    queue.lock.give();
    host::sync_files(mine.files, mine.good, mine.count);
    queue.lock.take();
    for (int i = 0; i < mine.count; ++i) queue.good[(mine.first + i) % max_syncs] = mine.good[i];
    queue.synced = mine.first + mine.count;
    signal_change(queue.done);
  }
}

} // namespace

void plan_syncs(int most) {
  Holding hold(queue.lock);
  queue.batch_files = most / 4 > 0 ? most / 4 : 1;
}

bool sync_later(host::File file) {
  if (thread == Thread::untried)
    thread = start_thread(sync_batches, &batch) ? Thread::running : Thread::none;
  Holding hold(queue.lock);
  if (queue.queued - queue.ended == max_syncs) return false;
  long n = queue.queued++;
  queue.files[n % max_syncs] = file;
  if (thread == Thread::none) {
    // Without the thread, a batch of one, here and now.
    queue.good[n % max_syncs] = host::sync_file(file);
    queue.taken = queue.synced = queue.queued;
  } else if (batch_ready()) {
    signal_change(queue.work);
  }
  return true;
}

Synced take_synced(bool wait) {
  Holding hold(queue.lock);
  if (queue.ended == queue.queued) return Synced::none;
  if (wait && queue.synced == queue.ended) {
    queue.hurry = true;
    signal_change(queue.work);
    sleep_until(queue.done, [] { return queue.synced > queue.ended; });
    queue.hurry = false;
  }
  if (queue.synced == queue.ended) return Synced::pending;
  return queue.good[queue.ended++ % max_syncs] ? Synced::yes : Synced::failed;
}

} // namespace dos::layer
