// Folder locks on Windows: a named mutex per folder, named by the folder's
// identity (volume serial number and file index), so that every spelling of
// a folder's path meets the same lock. Windows releases a mutex whose owner
// ends, however it ends.
#include "common/win32/win32.h"

#include <cwchar>
#include <initializer_list>

namespace dos::host {
namespace {

// The mutex held, or null.
HANDLE locked_folder = nullptr;

} // namespace

FolderLock lock_folder(const char *dir, int wait_ms) {
  unlock_folder();
  Status status;
  if (host::status(dir, true, status) != Found::yes || status.kind != Kind::folder)
    return FolderLock::unavailable;
  // In the global namespace, so that runs of every session meet; in the
  // session's own where that is refused.
  HANDLE mutex = nullptr;
  for (const wchar_t *space : {L"Global", L"Local"}) {
    wchar_t name[96];
    swprintf(name, sizeof name / sizeof name[0], L"%ls\\txttools-folder-%llx-%llx", space,
             static_cast<unsigned long long>(status.id.volume),
             static_cast<unsigned long long>(status.id.number));
    mutex = CreateMutexW(nullptr, FALSE, name);
    if (mutex != nullptr) break;
  }
  if (mutex == nullptr) return FolderLock::unavailable;
  // Anyone may open a mutex of this name, and hold it: the wait has an end.
  // An interrupt ends it too.
  HANDLE waits[2] = {mutex, win32::wake_event()};
  DWORD got = WaitForMultipleObjects(waits[1] != nullptr ? 2 : 1, waits, FALSE,
                                     static_cast<DWORD>(wait_ms));
  if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED_0) {
    CloseHandle(mutex);
    return got == WAIT_TIMEOUT ? FolderLock::busy : FolderLock::unavailable;
  }
  locked_folder = mutex;
  return FolderLock::taken;
}

void unlock_folder() {
  if (locked_folder == nullptr) return;
  ReleaseMutex(locked_folder);
  CloseHandle(locked_folder);
  locked_folder = nullptr;
}

} // namespace dos::host
