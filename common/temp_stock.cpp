// The thread that makes unnamed temporaries ahead, and its stock.
#include "common/temp_stock.h"

#include "common/thread_lock.h"

#include <atomic>
#include <cstring>

namespace dos::layer {
namespace {

// The thread is woken when the stock is down to half, so that it makes
// several files each time it wakes.
constexpr int stock_size = 16;

// What the main thread and the making thread share, all of it guarded by
// lock but the word the making thread sleeps on. The stock holds files made
// for dir, each with the permission bits it has; the next are made with
// mode. generation
// counts the folders asked for, so that a file made for an earlier one is
// not stocked.
struct Shared {
  ThreadLock lock;
  std::atomic<unsigned> work{0};
  char dir[host::path_size] = {};
  bool asked = false; // dir holds a folder (the empty path is the current one)
  unsigned generation = 0;
  int mode = 0600;
  host::File files[stock_size] = {};
  int modes[stock_size] = {};
  int count = 0;
  bool cannot = false; // the host made none for dir
  bool asleep = false;
  bool tried = false, started = false;
};
Shared shared;

// The making thread's own copy of the folder it makes files for.
struct Maker {
  char dir[host::path_size];
  int mode;
  int made_mode;
};
Maker maker;

bool wanted() {
  return shared.asked && shared.count < stock_size && !shared.cannot;
}

// Runs until the process ends.
void make_temps(void *context) {
  Maker &mine = *static_cast<Maker *>(context);
  shared.lock.lock();
  for (;;) {
    while (!wanted()) {
      unsigned seen = shared.work.load();
      shared.asleep = true;
      shared.lock.unlock();
      wait_for_change(&shared.work, seen);
      shared.lock.lock();
      shared.asleep = false;
    }
    unsigned generation = shared.generation;
    std::memcpy(mine.dir, shared.dir, sizeof mine.dir);
    mine.mode = shared.mode;
    shared.lock.unlock();
    host::File file = host::make_unnamed(mine.dir, mine.mode, mine.made_mode);
    shared.lock.lock();
    if (generation != shared.generation) {
      if (file != host::no_file) host::close_file(file);
    } else if (file == host::no_file) {
      shared.cannot = true;
    } else {
      shared.modes[shared.count] = mine.made_mode;
      shared.files[shared.count++] = file;
    }
  }
}

// Makes dir the folder to make files for; the stock for another is closed.
void ask_for(const char *dir) {
  for (int i = 0; i < shared.count; ++i) host::close_file(shared.files[i]);
  shared.count = 0;
  shared.cannot = false;
  ++shared.generation;
  std::memcpy(shared.dir, dir, std::strlen(dir) + 1);
  shared.asked = true;
}

} // namespace

host::File take_made_temp(const char *dir, int mode, int &made_mode) {
  if (std::strlen(dir) >= sizeof shared.dir) return host::no_file;
  if (!shared.tried) shared.started = start_thread(make_temps, &maker);
  shared.tried = true;
  if (!shared.started) return host::no_file;
  Holding hold(shared.lock);
  host::File file = host::no_file;
  shared.mode = mode;
  if (!shared.asked || std::strcmp(shared.dir, dir) != 0) {
    ask_for(dir);
  } else if (shared.count > 0) {
    --shared.count;
    file = shared.files[shared.count];
    made_mode = shared.modes[shared.count];
  }
  if (shared.asleep && wanted() && shared.count <= stock_size / 2) {
    shared.work.fetch_add(1);
    wake_threads(&shared.work, false);
  }
  return file;
}

} // namespace dos::layer
