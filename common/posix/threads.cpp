// Threads on a Linux host: the processors of the affinity mask, threads
// started with the end signals blocked, so that only the main thread runs the
// handler that flushes standard output and ends the program, and sleeping on
// a word of memory (a futex of this process).
#include "common/dos.h"

#include <climits>
#include <csignal>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace dos {
namespace {

constexpr int max_threads = 64;

// Touched by one thread at a time (dos.h), as are the stacks below.
pthread_t threads[max_threads];
int started = 0;

struct Start {
  void (*body)(void *);
  void *context;
};
Start starts[max_threads];

void *run_body(void *start) {
  const Start &what = *static_cast<Start *>(start);
  what.body(what.context);
  return nullptr;
}

// Each slot's stack, of the host's default size below a guard page, made at
// the slot's first thread and kept to the process's end: the host gives back
// the pages of a stack it made itself at each thread's exit, which holds up
// the other threads of the process while it does so.
struct Stack {
  void *lowest = nullptr;
  std::size_t size = 0;
};
Stack stacks[max_threads];

bool make_stack(Stack &stack, const pthread_attr_t &defaults) {
  if (stack.lowest != nullptr) return true;
  const long page = sysconf(_SC_PAGESIZE);
  std::size_t size = 0;
  if (page <= 0 || pthread_attr_getstacksize(&defaults, &size) != 0) return false;
  const std::size_t guard = static_cast<std::size_t>(page);
  void *region = mmap(nullptr, guard + size, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (region == MAP_FAILED) return false;
  if (mprotect(region, guard, PROT_NONE) != 0) {
    munmap(region, guard + size);
    return false;
  }
  stack = Stack{static_cast<char *>(region) + guard, size};
  return true;
}

} // namespace

int processor_count() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? count : 1;
}

bool start_thread(void (*body)(void *context), void *context) {
  if (started == max_threads) return false;
  // The slot is taken before the thread runs, as the thread may start others.
  const int slot = started++;
  starts[slot] = Start{body, context};
  // The new thread starts with the mask of its creator.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  pthread_attr_t attributes;
  bool made = false;
  if (pthread_attr_init(&attributes) == 0) {
    Stack &stack = stacks[slot];
    made = make_stack(stack, attributes) &&
           pthread_attr_setstack(&attributes, stack.lowest, stack.size) == 0 &&
           pthread_create(&threads[slot], &attributes, run_body, &starts[slot]) == 0;
    pthread_attr_destroy(&attributes);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (!made) --started;
  return made;
}

void join_threads() {
  for (; started > 0; --started) pthread_join(threads[started - 1], nullptr);
}

// ThreadSanitizer follows descriptors as numbers of one table of the
// process: a number that two tables reuse at once looks to it like a race.
// Built with it, the threads keep the process's table.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define THREAD_SANITIZER_BUILD
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(THREAD_SANITIZER_BUILD)
constexpr bool one_table_only = true;
#else
constexpr bool one_table_only = false;
#endif

void own_handles() {
  // Failing, the thread keeps the process's table: slower, not wrong.
  if (!one_table_only) unshare(CLONE_FILES);
}

void wait_for_change(const void *address, unsigned value) {
  syscall(SYS_futex, address, FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}

void wake_threads(const void *address, bool all) {
  syscall(SYS_futex, address, FUTEX_WAKE_PRIVATE, all ? INT_MAX : 1, nullptr, nullptr, 0);
}

} // namespace dos
