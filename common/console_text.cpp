// Standard output's buffer and answer lines, over the host's console calls.
#include "common/console_text.h"

#include "common/dos.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace dos {
namespace {

constexpr std::size_t out_capacity = 256 * 1024;
char out_buffer[out_capacity];
// Bytes out_buffer[out_sent, out_used) are still to be written. Volatile
// because an interrupt handler may write them out.
volatile std::size_t out_used = 0;
volatile std::size_t out_sent = 0;

void write_all(const char *bytes, std::size_t length) {
  while (length > 0) {
    long n = console::write_out(bytes, length);
    if (n <= 0) return; // standard output is gone: what is left is dropped
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

void out_raw(const char *bytes, std::size_t length) {
  if (length > out_capacity - out_used) out_flush();
  if (length > out_capacity) {
    write_all(bytes, length);
    return;
  }
  std::memcpy(out_buffer + out_used, bytes, length);
  out_used = out_used + length;
}

} // namespace

namespace console {

const char *pending_output(std::size_t &length) {
  std::size_t sent = out_sent, used = out_used;
  length = sent < used ? used - sent : 0;
  return out_buffer + sent;
}

void drop_output() {
  out_used = 0;
  out_sent = 0;
}

} // namespace console

void out_write(const char *text, std::size_t length) {
  const char *end = text + length;
  while (text < end) {
    const char *lf = static_cast<const char *>(std::memchr(text, '\n', end - text));
    if (lf == nullptr) {
      out_raw(text, end - text);
      return;
    }
    out_raw(text, lf - text);
    out_raw("\r\n", 2);
    text = lf + 1;
  }
}

void out_text(const char *text) {
  out_write(text, std::strlen(text));
}

std::size_t shown_text(const char *text, std::size_t length, char *shown) {
  if (!out_is_terminal()) {
    std::memcpy(shown, text, length);
    return length;
  }
  std::size_t count = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool control = (c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7f;
    if (control) {
      shown[count++] = '^';
      shown[count++] = static_cast<char>(c ^ 0x40);
    } else {
      shown[count++] = static_cast<char>(c);
    }
  }
  return count;
}

void out_shown(const char *text, std::size_t length) {
  if (!out_is_terminal()) {
    out_write(text, length);
    return;
  }
  char shown[256];
  while (length > 0) {
    const std::size_t n = std::min(length, sizeof shown / 2);
    out_write(shown, shown_text(text, n, shown));
    text += n;
    length -= n;
  }
}

void out_format(const char *format, ...) {
  // Room for a full path and a line of text in one message; longer is cut.
  // Standard output is the main thread's alone, so one buffer serves.
  static char text[4 * (max_path + 1)];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return;
  out_write(text, static_cast<std::size_t>(n) < sizeof text ? n : sizeof text - 1);
}

void out_flush() {
  while (out_sent < out_used) {
    long n = console::write_out(out_buffer + out_sent, out_used - out_sent);
    if (n <= 0) break; // standard output is gone: what is left is dropped
    out_sent = out_sent + static_cast<std::size_t>(n);
  }
  // In this order, so that a handler never sees out_sent < out_used for bytes
  // already written.
  out_used = 0;
  out_sent = 0;
}

bool read_input_line(char *buffer, std::size_t size) {
  out_flush();
  bool echo = console::echoes_lines();
  std::size_t stored = 0;
  bool any = false, ended = false, cr = false;
  auto keep = [&](char c) {
    if (stored + 1 < size) buffer[stored++] = c;
    if (echo) out_write(&c, 1);
  };
  unsigned char byte;
  while (console::read_line_byte(byte)) {
    any = true;
    if (byte == '\n') {
      ended = true;
      break;
    }
    if (cr) keep('\r'); // a CR not followed by the LF is part of the line
    cr = byte == '\r';
    if (!cr) keep(static_cast<char>(byte));
  }
  if (interrupted()) { // an interrupt leaves no answer
    any = false;
    stored = 0;
  }
  if (size > 0) buffer[stored] = '\0';
  if (echo || !ended) out_write("\n", 1);
  return any;
}

} // namespace dos
