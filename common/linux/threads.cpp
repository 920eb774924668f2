// Threads on a Linux host: the processors of the affinity mask, threads
// started with the end signals blocked, so that only the main thread runs the
// handler that flushes standard output and ends the program, and sleeping on
// a word of memory (a futex of this process).
#include "common/dos.h"

#include <climits>
#include <csignal>
#include <cstring>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace dos {
namespace {

static_assert(sizeof(pthread_t) <= sizeof(Thread::host), "a thread's handle fits in a Thread");

// The threads that nothing waits for, each named here for as long as the
// process runs, as it reads its body from here once it has started. Touched
// by the main thread only.
constexpr int max_lasting = 16;
Thread lasting[max_lasting];
int lasting_count = 0;

void *run_body(void *start) {
  const Thread &thread = *static_cast<Thread *>(start);
  thread.body(thread.context);
  return nullptr;
}

// Starts thread, detached or to be joined.
bool start(Thread &thread, void (*body)(void *), void *context, bool detached) {
  thread.body = body;
  thread.context = context;
  // The new thread starts with the mask of its creator.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  pthread_attr_t attributes;
  bool made = false;
  if (pthread_attr_init(&attributes) == 0) {
    pthread_t id;
    made = (!detached || pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0) &&
           pthread_create(&id, &attributes, run_body, &thread) == 0;
    if (made) std::memcpy(&thread.host, &id, sizeof id);
    pthread_attr_destroy(&attributes);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return made;
}

} // namespace

int processor_count() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? count : 1;
}

bool start_thread(void (*body)(void *context), void *context) {
  if (lasting_count == max_lasting) return false;
  if (!start(lasting[lasting_count], body, context, true)) return false;
  ++lasting_count;
  return true;
}

bool start_thread(Thread &thread, void (*body)(void *context), void *context) {
  return start(thread, body, context, false);
}

void join_thread(Thread &thread) {
  pthread_t id;
  std::memcpy(&id, &thread.host, sizeof id);
  pthread_join(id, nullptr);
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
