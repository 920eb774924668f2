// Locks for the layer's own tables, for the calls that several threads may
// make at once (see dos.h).
#pragma once

#include "common/dos.h"

#include <atomic>

namespace dos::layer {

// A moment's pause in a loop that waits for another thread.
inline void pause_briefly() {
#if defined(__x86_64__)
  __builtin_ia32_pause();
#endif
}

// Taken with one atomic exchange when it is free, waited for a few tries
// awake, as it is held only briefly, then asleep (wait_for_change).
class ThreadLock {
public:
  void take() {
    unsigned seen = free;
    for (int tries = 0; tries < 200; ++tries) {
      if (seen == free && state_.compare_exchange_weak(seen, held)) return;
      pause_briefly();
      seen = state_.load(std::memory_order_relaxed);
    }
    if (seen != contended) seen = state_.exchange(contended);
    while (seen != free) {
      wait_for_change(&state_, contended);
      seen = state_.exchange(contended);
    }
  }
  void give() {
    if (state_.exchange(free) == contended) wake_threads(&state_, false);
  }

private:
  static constexpr unsigned free = 0, held = 1, contended = 2; // held, and someone waits
  std::atomic<unsigned> state_{free};
};

// A lock that many threads hold at once to read what it guards, or one
// alone to change it. Readers come in with one atomic step while no one
// changes or waits to; one who is to change waits, awake, for the readers
// inside to leave, as they stay only briefly. Readers who find a change
// under way wait awake for a while, then asleep (wait_for_change).
class SharedLock {
public:
  void take_shared() {
    for (int tries = 0;; ++tries) {
      unsigned seen = state_.load(std::memory_order_relaxed);
      if ((seen & (changing | waiting)) == 0) {
        if (state_.compare_exchange_weak(seen, seen + 1, std::memory_order_acquire)) return;
        continue;
      }
      if (tries < 200)
        pause_briefly();
      else
        wait_for_change(&state_, seen);
    }
  }
  void give_shared() { state_.fetch_sub(1, std::memory_order_release); }
  void take() {
    // First the one who waits, so that no reader comes in after, then the
    // one who changes once the readers inside have left.
    for (;;) {
      unsigned seen = state_.load(std::memory_order_relaxed);
      if ((seen & (changing | waiting)) == 0 &&
          state_.compare_exchange_weak(seen, seen | waiting, std::memory_order_acquire))
        break;
      pause_briefly();
    }
    for (;;) {
      unsigned seen = waiting;
      if (state_.compare_exchange_weak(seen, changing, std::memory_order_acquire)) return;
      pause_briefly();
    }
  }
  void give() {
    state_.store(0, std::memory_order_release);
    wake_threads(&state_, true);
  }

private:
  static constexpr unsigned changing = 1u << 31, waiting = 1u << 30; // and the readers inside
  std::atomic<unsigned> state_{0};
};

// Holds a lock (alone) for as long as it lives.
template <class Lock>
class Holding {
public:
  explicit Holding(Lock &lock) : lock_(lock) { lock_.take(); }
  ~Holding() { lock_.give(); }
  Holding(const Holding &) = delete;
  Holding &operator=(const Holding &) = delete;

private:
  Lock &lock_;
};

// Holds a shared lock as one of its readers for as long as it lives.
class SharedHolding {
public:
  explicit SharedHolding(SharedLock &lock) : lock_(lock) { lock_.take_shared(); }
  ~SharedHolding() { lock_.give_shared(); }
  SharedHolding(const SharedHolding &) = delete;
  SharedHolding &operator=(const SharedHolding &) = delete;

private:
  SharedLock &lock_;
};

} // namespace dos::layer
