// A lock for the layer's own tables, for the calls that several threads may
// make at once (see dos.h): taken with one atomic exchange when it is free,
// waited for a few tries awake, as it is held only briefly, then asleep
// (wait_for_change).
#pragma once

#include "common/dos.h"

#include <atomic>

namespace dos::layer {

class ThreadLock {
public:
  void take() {
    unsigned seen = free;
    for (int tries = 0; tries < 200; ++tries) {
      if (seen == free && state_.compare_exchange_weak(seen, held)) return;
#if defined(__x86_64__)
      __builtin_ia32_pause();
#endif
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

// Holds a lock for as long as it lives.
class Holding {
public:
  explicit Holding(ThreadLock &lock) : lock_(lock) { lock_.take(); }
  ~Holding() { lock_.give(); }
  Holding(const Holding &) = delete;
  Holding &operator=(const Holding &) = delete;

private:
  ThreadLock &lock_;
};

} // namespace dos::layer
