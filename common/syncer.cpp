// The sync thread: each round takes the files handed over and the folders
// named since the last round, once enough files wait or the main thread
// waits for an outcome, and has the host make them durable together.
#include "common/syncer.h"

#include "common/thread_lock.h"
#include "common/tuning.h"

#include <cstring>

namespace dos::layer {
namespace {

// Folders whose names wait for a round, at most; more distinct ones make
// the main thread wait for a round first.
constexpr int max_folders = round_folders;

// What the main thread and the sync thread share, all of it guarded by lock;
// the sync thread waits on work, the main thread on done. The counters only
// grow, and number the files in the order they were
// handed over: file n's text is in files[n % max_syncs]. Texts handed over:
// [0, queued); taken by a round: [0, taken); synced: [0, synced); taken
// back by the main thread: [0, ended). Names given: [0, named); taken by a
// round: [0, names_taken); durable: [0, names_synced); taken back:
// [0, names_ended).
struct SyncQueue {
  ThreadLock lock;
  Condition work, done;
  host::File files[max_syncs];
  bool good[max_syncs];
  bool names_good[max_syncs];
  long queued = 0, taken = 0, synced = 0, ended = 0;
  long named = 0, names_taken = 0, names_synced = 0, names_ended = 0;
  // The folders of the names [names_taken, named).
  char folders[max_folders][host::path_size];
  int folder_count = 0;
  // A round waits until this many files are handed over, unless the main
  // thread waits for an outcome: each sync of the file system costs about as
  // much however few files it holds, and holds up the rewriting of the next
  // ones while the file system commits its journal.
  // 0 until plan_syncs, so that the queue is all zeros and costs the
  // process no pages of its image until it is used.
  int batch_files = 0;
  bool hurry = false; // the main thread waits: sync what there is
};
SyncQueue queue;

// Whether the thread runs; asked of start_thread once, on the main thread.
enum class Thread { untried, running, none };
Thread thread = Thread::untried;

// The sync thread's own state: the round in hand.
struct Round {
  long first, names_end;
  int count, folder_count;
  host::File files[max_syncs];
  bool good[max_syncs];
  char folders[max_folders][host::path_size];
  bool folders_good;
};
Round round;

// A round is due once a batch of texts or names waits, or anything does
// while the main thread waits.
bool round_ready() {
  long texts = queue.queued - queue.taken, names = queue.named - queue.names_taken;
  return texts >= queue.batch_files || names >= queue.batch_files ||
         (queue.hurry && (texts > 0 || names > 0));
}

// Waits on condition, with the lock held on entry and on return, until
// ready() holds.
template <typename Ready>
void wait_until(Condition &condition, Ready ready) {
  while (!ready()) condition.wait(queue.lock);
}

// Takes what waits into the round, with the lock held.
void take_round(Round &mine) {
  mine.first = queue.taken;
  mine.count = static_cast<int>(queue.queued - queue.taken);
  for (int i = 0; i < mine.count; ++i) mine.files[i] = queue.files[(mine.first + i) % max_syncs];
  queue.taken = queue.queued;
  mine.names_end = queue.named;
  mine.folder_count = queue.folder_count;
  std::memcpy(mine.folders, queue.folders, sizeof mine.folders[0] * queue.folder_count);
  queue.names_taken = queue.named;
  queue.folder_count = 0;
}

// Publishes the round's outcomes, with the lock held.
void end_round(const Round &mine) {
  for (int i = 0; i < mine.count; ++i) queue.good[(mine.first + i) % max_syncs] = mine.good[i];
  queue.synced = mine.first + mine.count;
  for (long n = queue.names_synced; n < mine.names_end; ++n)
    queue.names_good[n % max_syncs] = mine.folders_good;
  queue.names_synced = mine.names_end;
  queue.done.notify_one();
}

// Runs until the process ends.
void sync_rounds(void *context) {
  Round &mine = *static_cast<Round *>(context);
  queue.lock.lock();
  for (;;) {
    wait_until(queue.work, round_ready);
    take_round(mine);
    queue.lock.unlock();
    host::sync_files(mine.files, mine.good, mine.count, mine.folders, mine.folder_count,
                     mine.folders_good);
    queue.lock.lock();
    end_round(mine);
  }
}

// Takes back the outcome of the oldest of [ended, end) once [ended, done)
// holds it, as take_synced tells: waiting, with wait, after asking for a
// round.
Synced take(long &ended, const long &done, long end, const bool *good, bool wait) {
  if (ended == end) return Synced::none;
  if (wait && done == ended) {
    queue.hurry = true;
    queue.work.notify_one();
    wait_until(queue.done, [&] { return done > ended; });
    queue.hurry = false;
  }
  if (done == ended) return Synced::pending;
  return good[ended++ % max_syncs] ? Synced::yes : Synced::failed;
}

} // namespace

void plan_syncs(int most) {
  Holding hold(queue.lock);
  queue.batch_files = most / round_part > 0 ? most / round_part : 1;
}

bool sync_later(host::File file) {
  if (thread == Thread::untried)
    thread = start_thread(sync_rounds, &round) ? Thread::running : Thread::none;
  Holding hold(queue.lock);
  if (queue.queued - queue.names_ended == max_syncs) return false;
  long n = queue.queued++;
  queue.files[n % max_syncs] = file;
  if (thread == Thread::none) {
    // Without the thread, a round of one, here and now.
    queue.good[n % max_syncs] = host::sync_file(file);
    queue.taken = queue.synced = queue.queued;
  } else if (round_ready()) {
    queue.work.notify_one();
  }
  return true;
}

Synced take_synced(bool wait) {
  Holding hold(queue.lock);
  return take(queue.ended, queue.synced, queue.queued, queue.good, wait);
}

void name_later(const char *dir) {
  Holding hold(queue.lock);
  if (thread == Thread::none) {
    queue.names_good[queue.named++ % max_syncs] = host::sync_folder(dir);
    queue.names_taken = queue.names_synced = queue.named;
    return;
  }
  int i = 0;
  while (i < queue.folder_count && std::strcmp(queue.folders[i], dir) != 0) ++i;
  if (i == max_folders) {
    // No room for another folder: a round takes those before first.
    queue.hurry = true;
    queue.work.notify_one();
    wait_until(queue.done, [] { return queue.names_synced == queue.named; });
    queue.hurry = false;
    i = queue.folder_count;
  }
  if (i == queue.folder_count) std::strcpy(queue.folders[queue.folder_count++], dir);
  ++queue.named;
  if (round_ready()) queue.work.notify_one();
}

Synced take_named(bool wait) {
  Holding hold(queue.lock);
  return take(queue.names_ended, queue.names_synced, queue.named, queue.names_good, wait);
}

} // namespace dos::layer
