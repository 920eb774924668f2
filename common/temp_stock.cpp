// The thread that makes unnamed temporaries ahead, and its stock.
#include "common/temp_stock.h"

#include "common/thread_lock.h"
#include "common/tuning.h"

#include <cstring>

namespace dos::layer {
namespace {

// What the main thread and the making thread share, all of it guarded by
// lock. The stock holds files made for dir, each with the permission bits it
// has; the next are made with mode. generation counts the folders asked for,
// so that a file made for an earlier one is not stocked.
struct Stock {
  ThreadLock lock;
  Condition more_wanted; // the making thread waits on it
  char dir[host::path_size] = {};
  bool asked = false; // dir holds a folder (the empty path is the current one)
  unsigned generation = 0;
  int mode = 0600;
  host::File files[temp_stock_size] = {};
  int modes[temp_stock_size] = {};
  int count = 0;
  bool cannot = false; // the host made none for dir
};
Stock stock;

// The main thread's own: whether the thread was tried and is running.
bool tried = false, started = false;

// The making thread's own copy of the folder it makes files for.
struct Maker {
  char dir[host::path_size];
  int mode;
  int made_mode;
};
Maker maker;

bool wanted() {
  return stock.asked && stock.count < temp_stock_size && !stock.cannot;
}

// Runs until the process ends.
void make_temps(void *context) {
  Maker &mine = *static_cast<Maker *>(context);
  stock.lock.lock();
  for (;;) {
    while (!wanted()) stock.more_wanted.wait(stock.lock);
    unsigned generation = stock.generation;
    std::memcpy(mine.dir, stock.dir, sizeof mine.dir);
    mine.mode = stock.mode;
    stock.lock.unlock();
    host::File file = host::make_unnamed(mine.dir, mine.mode, mine.made_mode);
    stock.lock.lock();
    if (generation != stock.generation) {
      if (file != host::no_file) host::close_file(file);
    } else if (file == host::no_file) {
      stock.cannot = true;
    } else {
      stock.modes[stock.count] = mine.made_mode;
      stock.files[stock.count++] = file;
    }
  }
}

// Makes dir the folder to make files for; the stock for another is closed.
void ask_for(const char *dir) {
  for (int i = 0; i < stock.count; ++i) host::close_file(stock.files[i]);
  stock.count = 0;
  stock.cannot = false;
  ++stock.generation;
  std::memcpy(stock.dir, dir, std::strlen(dir) + 1);
  stock.asked = true;
}

// The first file, made on the main thread: the thread is started only once
// the host has made one, so that none is started where the host makes no
// unnamed files (Windows).
host::File take_first(const char *dir, int mode, int &made_mode) {
  tried = true;
  host::File first = host::make_unnamed(dir, mode, made_mode);
  if (first == host::no_file) return host::no_file;
  started = start_thread(make_temps, &maker);
  if (started) {
    Holding hold(stock.lock);
    stock.mode = mode;
    ask_for(dir);
    stock.more_wanted.notify_one();
  }
  return first;
}

} // namespace

host::File take_made_temp(const char *dir, int mode, int &made_mode) {
  if (std::strlen(dir) >= sizeof stock.dir) return host::no_file;
  if (!tried) return take_first(dir, mode, made_mode);
  if (!started) return host::no_file;
  Holding hold(stock.lock);
  host::File file = host::no_file;
  stock.mode = mode;
  if (!stock.asked || std::strcmp(stock.dir, dir) != 0) {
    ask_for(dir);
  } else if (stock.count > 0) {
    --stock.count;
    file = stock.files[stock.count];
    made_mode = stock.modes[stock.count];
  }
  // Woken when the stock is down to half, so that it makes several files
  // each time it wakes.
  if (wanted() && stock.count <= temp_stock_size / 2) stock.more_wanted.notify_one();
  return file;
}

} // namespace dos::layer
