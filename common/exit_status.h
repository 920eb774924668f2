// The exit status of a run, the same on every host: 0 when the run gave a
// result (a line reported, an occurrence replaced) and wrote no error
// message, 1 when it gave none and wrote none, 2 when it wrote an error
// message. An interrupt ends the run by its own status (dos::finish).
// The marks are made on the main thread only, where the messages are written.
#pragma once

namespace exit_status {

constexpr int result = 0;
constexpr int no_result = 1;
constexpr int error = 2;

// Forgets the marks of an earlier run in the same process.
void start_run();
// Called where an error message is written.
void note_error();
// Called where the run gives a result.
void note_result();
// The status the marks give.
int value();

} // namespace exit_status
