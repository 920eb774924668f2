// The sync thread: it takes the files handed over as one batch, once enough
// of them wait or the main thread waits for one, and has the host sync them
// together.
#include "common/syncer.h"

#include "common/thread_lock.h"

#include <atomic>
#include <cstring>

namespace dos::layer {
namespace {

// What the main thread and the sync thread share, all of it guarded by lock
// but the two words they sleep on, which count the changes each waits for.
// The counters only grow; the file handed over as number n is in
// files[n % max_syncs]. Handed over: [0, queued); its last text written by
// the sync thread: [0, written); taken by the sync thread: [0, taken);
// synced: [0, synced); taken back by the main thread: [0, ended).
struct Shared {
  ThreadLock lock;
  std::atomic<unsigned> work{0}; // the sync thread sleeps on it
  std::atomic<unsigned> done{0}; // the main thread sleeps on it
  host::File files[max_syncs] = {};
  bool good[max_syncs] = {};
  // The last bytes of each file's text, which the sync thread writes: bytes
  // [text_start, + text_length) of the ring text, whose bytes [0,
  // text_queued) were handed over and [0, text_written) are written.
  long long text_start[max_syncs] = {};
  int text_length[max_syncs] = {};
  bool text_good[max_syncs] = {};
  char text[text_ring_size];
  long long text_queued = 0, text_written = 0;
  long queued = 0, written = 0, taken = 0, synced = 0, ended = 0;
  // A batch waits until this many files are handed over, unless the main
  // thread waits for an outcome: each sync of the file system costs about as
  // much however few files it holds, and holds up the rewriting of the next
  // ones while the file system commits its journal.
  int batch_files = max_syncs / 4;
  bool hurry = false; // the main thread waits: sync what there is
  bool started = false;
};
Shared shared;

// The sync thread's own state: the batch in hand, and the texts it writes.
struct Batch {
  long first;
  int count;
  host::File files[max_syncs];
  bool good[max_syncs];
};
Batch batch;

bool batch_ready() {
  long waiting = shared.written - shared.taken;
  return waiting >= shared.batch_files || (waiting > 0 && shared.hurry);
}

// Whether texts wait to be written: those of a batch to be, or a quarter of
// the ring, so that the main thread seldom finds it full.
bool text_due() {
  if (shared.written == shared.queued) return false;
  return shared.queued - shared.taken >= shared.batch_files || shared.hurry ||
         shared.text_queued - shared.text_written >= text_ring_size / 4;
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
    shared.lock.unlock();
    wait_for_change(&word, seen);
    shared.lock.lock();
  }
}

// Writes bytes [start, + length) of the ring to file, in two pieces where
// they wrap.
bool write_ring(host::File file, long long start, int length) {
  int at = static_cast<int>(start % text_ring_size);
  int first = length < text_ring_size - at ? length : text_ring_size - at;
  return host::write_file(file, shared.text + at, static_cast<std::size_t>(first)) &&
         host::write_file(file, shared.text, static_cast<std::size_t>(length - first));
}

// Writes the last texts of the files handed over, with the lock given up
// meanwhile: the main thread adds to the ring only beyond them.
void write_texts() {
  long first = shared.written, last = shared.queued;
  long long end = shared.text_queued;
  shared.lock.unlock();
  for (long n = first; n < last; ++n) {
    int i = static_cast<int>(n % max_syncs);
    shared.text_good[i] = shared.text_length[i] == 0 ||
                          write_ring(shared.files[i], shared.text_start[i], shared.text_length[i]);
  }
  shared.lock.lock();
  shared.written = last;
  shared.text_written = end;
}

// Runs until the process ends.
void sync_batches(void *context) {
  Batch &mine = *static_cast<Batch *>(context);
  shared.lock.lock();
  for (;;) {
    sleep_until(shared.work, [] { return batch_ready() || text_due(); });
    if (shared.written < shared.queued) write_texts();
    if (!batch_ready()) continue;
    mine.first = shared.taken;
    mine.count = static_cast<int>(shared.written - shared.taken);
    for (int i = 0; i < mine.count; ++i) mine.files[i] = shared.files[(mine.first + i) % max_syncs];
    shared.taken = shared.written;
    shared.lock.unlock();
    host::sync_files(mine.files, mine.good, mine.count);
    shared.lock.lock();
    for (int i = 0; i < mine.count; ++i) {
      int n = static_cast<int>((mine.first + i) % max_syncs);
      shared.good[n] = mine.good[i] && shared.text_good[n];
    }
    shared.synced = mine.first + mine.count;
    signal_change(shared.done);
  }
}

} // namespace

void plan_syncs(int most) {
  Holding hold(shared.lock);
  shared.batch_files = most / 4 > 0 ? most / 4 : 1;
}

bool text_room(int length) {
  Holding hold(shared.lock);
  return shared.text_queued - shared.text_written + length <= text_ring_size;
}

bool sync_later(host::File file, const char *text, int length) {
  if (!shared.started) shared.started = start_thread(sync_batches, &batch);
  if (!shared.started) return false;
  Holding hold(shared.lock);
  if (shared.queued - shared.ended == max_syncs) return false;
  int i = static_cast<int>(shared.queued % max_syncs);
  shared.files[i] = file;
  shared.text_start[i] = shared.text_queued;
  shared.text_length[i] = length;
  // Room was asked for first, and only the sync thread frees it.
  int at = static_cast<int>(shared.text_queued % text_ring_size);
  int first = length < text_ring_size - at ? length : text_ring_size - at;
  std::memcpy(shared.text + at, text, static_cast<std::size_t>(first));
  std::memcpy(shared.text, text + first, static_cast<std::size_t>(length - first));
  shared.text_queued += length;
  ++shared.queued;
  if (batch_ready() || text_due()) signal_change(shared.work);
  return true;
}

Synced take_synced(bool wait) {
  Holding hold(shared.lock);
  if (shared.ended == shared.queued) return Synced::none;
  if (wait && shared.synced == shared.ended) {
    shared.hurry = true;
    signal_change(shared.work);
    sleep_until(shared.done, [] { return shared.synced > shared.ended; });
    shared.hurry = false;
  }
  if (shared.synced == shared.ended) return Synced::pending;
  return shared.good[shared.ended++ % max_syncs] ? Synced::yes : Synced::failed;
}

} // namespace dos::layer
