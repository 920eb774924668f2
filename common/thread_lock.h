// Locks and a condition for the layer's own tables, for the calls that
// several threads may make at once (see dos.h). Each waits a few tries
// awake (spin_until), as what it waits for is mostly a moment away, then
// asleep (wait_for_change); none makes a wake call while no one sleeps.
#pragma once

#include "common/dos.h"
#include "common/tuning.h"

#include <atomic>

namespace dos::layer {

// Tries ready() up to tries times, with a moment's pause between tries, and
// gives its last answer: the one way a thread of the layer waits awake.
template <class Ready>
bool spin_until(int tries, Ready ready) {
  for (int i = 0; i < tries; ++i) {
    if (ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  return ready();
}

// Locked with one atomic exchange when it is free.
class ThreadLock {
public:
  void lock() {
    unsigned seen = free;
    if (state_.compare_exchange_strong(seen, held, std::memory_order_acquire)) return;
    if (spin_until(lock_spins, [&] {
          seen = free;
          return state_.load(std::memory_order_relaxed) == free &&
                 state_.compare_exchange_weak(seen, held, std::memory_order_acquire);
        }))
      return;
    // From here on the lock is marked contended, so that unlock wakes a
    // sleeper; a thread that takes it so keeps the mark, as others may sleep.
    while (state_.exchange(contended, std::memory_order_acquire) != free)
      wait_for_change(&state_, contended);
  }
  void unlock() {
    if (state_.exchange(free, std::memory_order_release) == contended) wake_threads(&state_, false);
  }

private:
  static constexpr unsigned free = 0, held = 1, contended = 2; // held, and someone may sleep
  std::atomic<unsigned> state_{free};
};

// Sleeps until a notify, over a ThreadLock that guards what is waited for.
// wait may also return without one: callers check their condition again, in
// a loop. A notify made while no one sleeps costs no system call.
class Condition {
public:
  // Called with lock held; unlocks it while waiting and locks it again
  // before it returns.
  void wait(ThreadLock &lock) {
    const unsigned seen = sequence_.load(std::memory_order_relaxed);
    lock.unlock();
    if (!spin_until(condition_spins, [&] { return sequence_.load() != seen; })) {
      // A notify that missed the count of sleepers has changed the sequence
      // before it looked, so that the wait returns at once.
      sleepers_.fetch_add(1);
      if (sequence_.load() == seen) wait_for_change(&sequence_, seen);
      sleepers_.fetch_sub(1);
    }
    lock.lock();
  }
  void notify_one() { notify(false); }
  void notify_all() { notify(true); }

private:
  void notify(bool all) {
    sequence_.fetch_add(1);
    if (sleepers_.load() > 0) wake_threads(&sequence_, all);
  }
  std::atomic<unsigned> sequence_{0}; // counts the notifies
  std::atomic<unsigned> sleepers_{0};
};

// A lock that many threads hold at once to read what it guards, or one
// alone to change it. Readers come in with one atomic step while no one
// changes or waits to. One who is to change first marks that he waits, so
// that no reader comes in after, then changes once the readers inside have
// left. Whoever finds his way barred waits a few tries awake, then marks
// that someone sleeps and sleeps until the word changes.
class SharedLock {
public:
  void lock_shared() {
    wait_for([this](unsigned seen) {
      return (seen & (changing | waiting)) == 0 &&
             state_.compare_exchange_weak(seen, seen + 1, std::memory_order_acquire);
    });
  }
  void unlock_shared() {
    const unsigned before = state_.fetch_sub(1, std::memory_order_release);
    // The last reader out wakes the one who waits to change, if he sleeps.
    if ((before & ~sleeping) == (waiting | 1) && (before & sleeping) != 0)
      wake_threads(&state_, true);
  }
  void lock() {
    wait_for([this](unsigned seen) {
      return (seen & (changing | waiting)) == 0 &&
             state_.compare_exchange_weak(seen, seen | waiting, std::memory_order_acquire);
    });
    // The sleeping mark stays, so that unlock wakes those still asleep.
    wait_for([this](unsigned seen) {
      return (seen & ~sleeping) == waiting &&
             state_.compare_exchange_weak(seen, changing | (seen & sleeping),
                                          std::memory_order_acquire);
    });
  }
  void unlock() {
    if ((state_.exchange(0, std::memory_order_release) & sleeping) != 0)
      wake_threads(&state_, true);
  }

private:
  // Waits until enter(state) has made its change of the state.
  template <class Enter>
  void wait_for(Enter enter) {
    for (;;) {
      if (spin_until(lock_spins, [&] { return enter(state_.load(std::memory_order_relaxed)); }))
        return;
      unsigned seen = state_.load(std::memory_order_relaxed);
      if (enter(seen)) return;
      if ((seen & sleeping) == 0 && !state_.compare_exchange_strong(seen, seen | sleeping))
        continue;
      wait_for_change(&state_, seen | sleeping);
    }
  }
  // The readers inside are counted in the bits below these three.
  static constexpr unsigned changing = 1u << 31, waiting = 1u << 30, sleeping = 1u << 29;
  std::atomic<unsigned> state_{0};
};

// Holds a lock (alone) for as long as it lives.
template <class Lock>
class Holding {
public:
  explicit Holding(Lock &lock) : lock_(lock) { lock_.lock(); }
  ~Holding() { lock_.unlock(); }
  Holding(const Holding &) = delete;
  Holding &operator=(const Holding &) = delete;

private:
  Lock &lock_;
};

// Holds a shared lock as one of its readers for as long as it lives.
class SharedHolding {
public:
  explicit SharedHolding(SharedLock &lock) : lock_(lock) { lock_.lock_shared(); }
  ~SharedHolding() { lock_.unlock_shared(); }
  SharedHolding(const SharedHolding &) = delete;
  SharedHolding &operator=(const SharedHolding &) = delete;

private:
  SharedLock &lock_;
};

} // namespace dos::layer
