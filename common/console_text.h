// The console services that every host does alike: standard output's buffer
// with LF written as CR LF, and the reading of an answer line. Each host's
// console.cpp provides the three calls below, which this part makes of it.
#pragma once

#include <cstddef>

namespace dos::console {

// ---- Provided by the host --------------------------------------------------

// Writes some of bytes to standard output: the count written, 0 or less when
// standard output is gone.
long write_out(const char *bytes, std::size_t length);
// The next byte of standard input for an answer line, waiting for it. False
// at the end of input, on an error or after a deferred interrupt.
bool read_line_byte(unsigned char &byte);
// Whether an answer line is echoed to standard output by the layer: when it
// does not come from the keyboard, or standard output is not the screen, so
// that the report shows the answer. Otherwise the console echoes it itself.
bool echoes_lines();

// ---- For the host's interrupt handling ------------------------------------

// The bytes of standard output not yet written, safe to read from a signal
// handler: it may write them out, but not change the buffer.
const char *pending_output(std::size_t &length);
// Forgets what standard output has not yet written.
void drop_output();

} // namespace dos::console
