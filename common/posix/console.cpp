// Standard output, screen and keyboard on a POSIX terminal.
#include "common/dos.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace dos {
namespace {

// Output gathers here and reaches descriptor 1 when the next piece does not fit, or on out_flush
// or finish.
constexpr std::size_t out_capacity = 64 * 1024;
char out_buffer[out_capacity];
std::size_t out_used = 0;

void out_raw(const char *bytes, std::size_t length) {
  // Once flushed, the buffer has room for whatever the loop leaves: of 70000 bytes, a write that
  // takes 10000 leaves 60000 to be copied.
  if (out_used + length > out_capacity) out_flush();
  while (length > out_capacity) {
    ssize_t n = ::write(1, bytes, length);
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
  for (std::size_t i = 0; i < length; ++i) out_buffer[out_used++] = bytes[i];
}

} // namespace

void out_write(const char *text, std::size_t length) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] != '\n') continue;
    // "a\nb" goes out as "a", CR LF and "b".
    out_raw(text + start, i - start);
    out_raw("\r\n", 2);
    start = i + 1;
  }
  out_raw(text + start, length - start);
}

void out_text(const char *text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  out_write(text, length);
}

void out_format(const char *format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the uncut length: for 1500, the first 1023 bytes are written.
  out_write(text, static_cast<std::size_t>(n) < sizeof text ? n : sizeof text - 1);
}

void out_flush() {
  std::size_t done = 0;
  while (done < out_used) {
    ssize_t n = ::write(1, out_buffer + done, out_used - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // Emptied after a failed write too, dropping the rest, as out_raw relies on an empty buffer.
  out_used = 0;
}

void start(bool) {}
bool interrupted() { return false; }

void finish(int status) {
  // _Exit runs no destructors or exit handlers, so buffered output must go first.
  out_flush();
  std::_Exit(status);
}

} // namespace dos
