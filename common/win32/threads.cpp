// Threads on Windows: the processors of the process's affinity mask,
// threads of the process, and sleeping on a word of memory (WaitOnAddress).
// An interrupt reaches no thread of these: the console's handler only sets
// the flag that the main thread's services check.
#include "common/dos.h"

#include <windows.h>

#include <synchapi.h>

namespace dos {
namespace {

constexpr int max_threads = 64;

// Touched by one thread at a time (dos.h).
HANDLE threads[max_threads];
int started = 0;

struct Start {
  void (*body)(void *);
  void *context;
};
Start starts[max_threads];

DWORD WINAPI run_body(LPVOID start) {
  const Start &what = *static_cast<Start *>(start);
  what.body(what.context);
  return 0;
}

} // namespace

int processor_count() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
  int count = 0;
  for (; process != 0; process &= process - 1) ++count;
  return count;
}

bool start_thread(void (*body)(void *context), void *context) {
  if (started == max_threads) return false;
  // The slot is taken before the thread runs, as the thread may start others.
  const int slot = started++;
  starts[slot] = Start{body, context};
  HANDLE thread = CreateThread(nullptr, 0, run_body, &starts[slot], 0, nullptr);
  if (thread == nullptr) {
    --started;
    return false;
  }
  threads[slot] = thread;
  return true;
}

void join_threads() {
  for (; started > 0; --started) {
    WaitForSingleObject(threads[started - 1], INFINITE);
    CloseHandle(threads[started - 1]);
  }
}

// A handle's number is the process's own, and opening one does not wait on
// the other threads': nothing to do.
void own_handles() {}

void wait_for_change(const void *address, unsigned value) {
  WaitOnAddress(const_cast<void *>(address), &value, sizeof value, INFINITE);
}

void wake_threads(const void *address, bool all) {
  if (all)
    WakeByAddressAll(const_cast<void *>(address));
  else
    WakeByAddressSingle(const_cast<void *>(address));
}

} // namespace dos
