// The layer's locks and its condition under contention, on threads that
// dos::start_thread starts. A lost wake-up shows as a run that never ends,
// which the tests catch with a generous deadline; a lock that lets two
// threads in shows as counts that disagree.
#include "common/thread_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using dos::layer::Condition;
using dos::layer::Holding;
using dos::layer::SharedHolding;
using dos::layer::SharedLock;
using dos::layer::ThreadLock;

// The tests' threads: started through dos::start_thread as bodies need
// them and kept for the process, each running one body after another.
// join_threads is not used: it would also wait for the layer's own threads,
// which never return, that earlier tests of the process may have started.
// The pool itself waits with the standard library's means, not the layer's.
struct Pool {
  std::mutex mutex;
  std::condition_variable queued;
  std::vector<void (*)()> bodies;
  int threads = 0;
  int busy = 0; // bodies queued or running
};
// Never destroyed: its threads still wait on it as the process exits.
Pool &pool = *new Pool;
std::atomic<int> running{0};

void serve(void *) {
  std::unique_lock<std::mutex> hold(pool.mutex);
  for (;;) {
    pool.queued.wait(hold, [] { return !pool.bodies.empty(); });
    void (*body)() = pool.bodies.back();
    pool.bodies.pop_back();
    hold.unlock();
    body();
    hold.lock();
    --pool.busy;
    running.fetch_sub(1);
  }
}

// Runs body on count threads at once (a body may wait for the others).
void start_threads(int count, void (*body)()) {
  std::lock_guard<std::mutex> hold(pool.mutex);
  for (int i = 0; i < count; ++i) {
    if (pool.busy == pool.threads) {
      ASSERT_TRUE(dos::start_thread(serve, nullptr));
      ++pool.threads;
    }
    ++pool.busy;
    running.fetch_add(1);
    pool.bodies.push_back(body);
    pool.queued.notify_one();
  }
}

// Waits for the threads to return. The deadline only tells a hang from a
// slow machine; a thread still running past it would use state that the next
// test resets, so the process ends there.
void wait_for_threads() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (running.load() > 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << running.load() << " threads still waiting: a wake-up was lost";
      std::_Exit(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// A ring of four threads hands a turn round: each waits until the turn is
// its own, so that nearly every wait sleeps and every notify must reach it.
struct Turns {
  ThreadLock lock;
  Condition changed;
  int turn = 0;
  int next_id = 0;
  long steps = 0;
};
Turns turns;
constexpr int turn_threads = 4, rounds = 3000;

void take_turns() {
  Holding hold(turns.lock);
  const int me = turns.next_id++;
  for (int round = 0; round < rounds; ++round) {
    while (turns.turn != me) turns.changed.wait(turns.lock);
    ++turns.steps;
    turns.turn = (me + 1) % turn_threads;
    turns.changed.notify_all();
  }
}

TEST(Condition, NotifyAllHandsATurnRoundEveryThread) {
  turns.turn = 0;
  turns.next_id = 0;
  turns.steps = 0;
  start_threads(turn_threads, take_turns);
  wait_for_threads();
  EXPECT_EQ(turns.steps, long{turn_threads} * rounds);
  EXPECT_EQ(turns.turn, 0);
}

// Producers and consumers over a queue of four places, each side woken one
// at a time: every item comes out once, whatever thread takes it.
struct Queue {
  ThreadLock lock;
  Condition not_full, not_empty;
  int items[4] = {};
  int head = 0, count = 0;
  long taken_sum = 0;
  int taken = 0;
};
Queue queue;
constexpr int producers = 3, consumers = 3, items_each = 5000;
constexpr int stop_item = -1;

void produce() {
  for (int i = 1; i <= items_each; ++i) {
    Holding hold(queue.lock);
    while (queue.count == 4) queue.not_full.wait(queue.lock);
    queue.items[(queue.head + queue.count++) % 4] = i;
    queue.not_empty.notify_one();
  }
}

void consume() {
  for (;;) {
    Holding hold(queue.lock);
    while (queue.count == 0) queue.not_empty.wait(queue.lock);
    const int item = queue.items[queue.head];
    queue.head = (queue.head + 1) % 4;
    --queue.count;
    queue.not_full.notify_one();
    if (item == stop_item) return;
    queue.taken_sum += item;
    ++queue.taken;
  }
}

TEST(Condition, NotifyOneLosesNoItemOfABoundedQueue) {
  queue.head = queue.count = queue.taken = 0;
  queue.taken_sum = 0;
  start_threads(consumers, consume);
  start_threads(producers, produce);
  // The consumers' stop items go in once every item is taken.
  for (;;) {
    {
      Holding hold(queue.lock);
      if (queue.taken == producers * items_each) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (int i = 0; i < consumers; ++i) {
    Holding hold(queue.lock);
    while (queue.count == 4) queue.not_full.wait(queue.lock);
    queue.items[(queue.head + queue.count++) % 4] = stop_item;
    queue.not_empty.notify_one();
  }
  wait_for_threads();
  EXPECT_EQ(queue.taken_sum, long{producers} * items_each * (items_each + 1) / 2);
  EXPECT_EQ(queue.count, 0);
}

// Writers keep two counts equal under the lock, readers check them under
// the shared lock, and some of each wait behind a writer that holds the lock
// for a while, as one that reads a whole folder does.
struct Guarded {
  SharedLock lock;
  long first = 0, second = 0;
  std::atomic<long> torn{0}, reads{0};
};
Guarded guarded;
constexpr int writes_each = 20000, reads_each = 40000;

void write_counts() {
  for (int i = 0; i < writes_each; ++i) {
    Holding hold(guarded.lock);
    ++guarded.first;
    if (i % 5000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ++guarded.second;
  }
}

void read_counts() {
  for (int i = 0; i < reads_each; ++i) {
    SharedHolding hold(guarded.lock);
    if (guarded.first != guarded.second) guarded.torn.fetch_add(1);
    guarded.reads.fetch_add(1);
  }
}

TEST(SharedLock, WritersAloneAndReadersTogetherUnderContention) {
  guarded.first = guarded.second = 0;
  guarded.torn = guarded.reads = 0;
  start_threads(3, write_counts);
  start_threads(4, read_counts);
  wait_for_threads();
  EXPECT_EQ(guarded.first, 3L * writes_each);
  EXPECT_EQ(guarded.second, 3L * writes_each);
  EXPECT_EQ(guarded.torn.load(), 0);
  EXPECT_EQ(guarded.reads.load(), 4L * reads_each);
}

// Threads that wait behind a long holder, of a ThreadLock or a SharedLock,
// sleep: the process spends little processor time while they wait.
ThreadLock long_held;
SharedLock long_shared;
std::atomic<int> arrived{0};

void wait_for_long_held() {
  arrived.fetch_add(1);
  Holding hold(long_held);
}

void write_behind_long_shared() {
  arrived.fetch_add(1);
  Holding hold(long_shared);
}

void read_behind_long_shared() {
  arrived.fetch_add(1);
  SharedHolding hold(long_shared);
}

// Whether clock() counts the processor time of the process (on some hosts
// it counts wall time).
bool clock_counts_processor_time() {
  const std::clock_t start = std::clock();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return std::clock() - start < CLOCKS_PER_SEC / 20;
}

// Starts the waiters and returns once each is about to wait.
void start_waiters(std::initializer_list<void (*)()> waiters) {
  arrived = 0;
  for (auto waiter : waiters) start_threads(1, waiter);
  while (arrived.load() < static_cast<int>(waiters.size())) std::this_thread::yield();
}

// The processor time of the process over the next 300 ms, as a share of them.
double busy_share() {
  const std::clock_t start = std::clock();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return double(std::clock() - start) / CLOCKS_PER_SEC / 0.3;
}

TEST(Locks, WaitersBehindALongHolderSleep) {
  if (!clock_counts_processor_time()) GTEST_SKIP() << "clock() counts wall time here";
  double share;
  {
    Holding hold(long_held);
    start_waiters({wait_for_long_held, wait_for_long_held, wait_for_long_held});
    share = busy_share();
  }
  wait_for_threads();
  EXPECT_LT(share, 0.5) << "ThreadLock";
  {
    Holding hold(long_shared);
    start_waiters({write_behind_long_shared, write_behind_long_shared, read_behind_long_shared,
                   read_behind_long_shared});
    share = busy_share();
  }
  wait_for_threads();
  EXPECT_LT(share, 0.5) << "SharedLock: writers and readers behind a writer";
  {
    SharedHolding hold(long_shared);
    start_waiters({write_behind_long_shared, write_behind_long_shared});
    share = busy_share();
  }
  wait_for_threads();
  EXPECT_LT(share, 0.5) << "SharedLock: writers behind a reader";
}

} // namespace
