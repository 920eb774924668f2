// Threads on Windows: the processors of the process's affinity mask,
// threads of the process, and sleeping on a word of memory (WaitOnAddress).
// An interrupt reaches no thread of these: the console's handler only sets
// the flag that the main thread's services check.
#include "common/dos.h"

#include <windows.h>

#include <synchapi.h>

namespace dos {
namespace {

// The threads that nothing waits for, each named here for as long as the
// process runs, as it reads its body from here once it has started. Touched
// by the main thread only.
constexpr int max_lasting = 16;
Thread lasting[max_lasting];
int lasting_count = 0;

DWORD WINAPI run_body(LPVOID start) {
  const Thread &thread = *static_cast<Thread *>(start);
  thread.body(thread.context);
  return 0;
}

HANDLE start(Thread &thread, void (*body)(void *), void *context) {
  thread.body = body;
  thread.context = context;
  return CreateThread(nullptr, 0, run_body, &thread, 0, nullptr);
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
  if (lasting_count == max_lasting) return false;
  HANDLE handle = start(lasting[lasting_count], body, context);
  if (handle == nullptr) return false;
  // The thread runs on without its handle.
  CloseHandle(handle);
  ++lasting_count;
  return true;
}

bool start_thread(Thread &thread, void (*body)(void *context), void *context) {
  HANDLE handle = start(thread, body, context);
  thread.host = reinterpret_cast<std::uintptr_t>(handle);
  return handle != nullptr;
}

void join_thread(Thread &thread) {
  HANDLE handle = reinterpret_cast<HANDLE>(thread.host);
  WaitForSingleObject(handle, INFINITE);
  CloseHandle(handle);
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
