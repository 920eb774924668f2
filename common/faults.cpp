// Injected faults for the tests: TXT_FAULT names the operations to fail, as
// items separated by commas:
//   kind:N    the Nth operation of that kind fails (counted from 1)
//   kind:N+   the Nth and every later one fails
//   crash:N   the process ends at once before its Nth operation of any kind,
//             as if killed: nothing is flushed or closed
// with kind one of read, write, create, open, rename, delete, allocate. When
// TXT_FAULT_LOG names a file, a line "kind N" is appended to it for every
// operation made to fail, so that a test knows whether its fault was reached.
#include "common/faults.h"

#include "common/host.h"
#include "common/thread_lock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dos::layer {
namespace {

constexpr int kinds = 7;
constexpr const char *kind_names[kinds] = {"read",   "write",  "create",  "open",
                                           "rename", "delete", "allocate"};
constexpr int crash_exit_status = 86;

// One item of TXT_FAULT.
struct Fault {
  int kind;
  long at;
  bool from_then_on;
};
constexpr int max_faults = 16;

struct Plan {
  bool read = false;
  Fault faults[max_faults];
  int count = 0;
  long crash_at = 0;
};

// Operations are counted across the threads that read files at once.
ThreadLock plan_lock;
Plan plan;
long counts[kinds] = {};
long all_operations = 0;

int kind_of(const char *text, std::size_t length) {
  for (int k = 0; k < kinds; ++k)
    if (std::strlen(kind_names[k]) == length && std::strncmp(kind_names[k], text, length) == 0)
      return k;
  return -1;
}

void read_plan() {
  plan.read = true;
  const char *text = std::getenv("TXT_FAULT");
  while (text != nullptr && *text != '\0') {
    const char *colon = std::strchr(text, ':');
    if (colon == nullptr) break;
    char *end;
    long n = std::strtol(colon + 1, &end, 10);
    bool onwards = *end == '+';
    if (onwards) ++end;
    std::size_t length = static_cast<std::size_t>(colon - text);
    int k = kind_of(text, length);
    if (length == 5 && std::strncmp(text, "crash", 5) == 0) {
      plan.crash_at = n;
    } else if (k >= 0 && plan.count < max_faults) {
      plan.faults[plan.count++] = Fault{k, n, onwards};
    }
    text = *end == ',' ? end + 1 : end + std::strlen(end);
  }
}

void log_fault(const char *kind, long n) {
  const char *log = std::getenv("TXT_FAULT_LOG");
  if (log == nullptr) return;
  // Appended and closed at once, so that the line is there before a crash.
  std::FILE *file = std::fopen(log, "a");
  if (file == nullptr) return;
  std::fprintf(file, "%s %ld\n", kind, n);
  std::fclose(file);
}

// Counts the operation and says whether it fails.
bool counted_fails(Operation operation) {
  if (!plan.read) read_plan();
  ++all_operations;
  if (all_operations == plan.crash_at) {
    log_fault("crash", all_operations);
    host::end_at_once(crash_exit_status);
  }
  int k = static_cast<int>(operation);
  long n = ++counts[k];
  for (int i = 0; i < plan.count; ++i) {
    const Fault &fault = plan.faults[i];
    if (fault.kind == k && (n == fault.at || (fault.from_then_on && n > fault.at))) {
      log_fault(kind_names[k], n);
      return true;
    }
  }
  return false;
}

} // namespace

bool fails(Operation operation) {
  Holding hold(plan_lock);
  return counted_fails(operation);
}

} // namespace dos::layer
