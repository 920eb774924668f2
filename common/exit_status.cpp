// The marks behind a run's exit status.
#include "common/exit_status.h"

namespace exit_status {
namespace {

bool error_written = false;
bool result_given = false;

} // namespace

void start_run() {
  error_written = false;
  result_given = false;
}

void note_error() {
  error_written = true;
}

void note_result() {
  result_given = true;
}

int value() {
  if (error_written) return error;
  return result_given ? result : no_result;
}

} // namespace exit_status
