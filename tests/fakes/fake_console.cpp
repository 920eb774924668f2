// The recording console: every console service of common/dos.h, kept in
// memory instead of a terminal.
#include "tests/fakes/fake_console.h"

#include "common/dos.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

namespace fake {

Console console;

// Must run before each scripted use, because the script, the record and the interrupt state all
// live in the one global console.
void reset() {
  console = Console{};
  // Console{} leaves both arrays zeroed, so the blank screen has to be filled in separately.
  std::memset(console.screen, ' ', sizeof console.screen);
  std::memset(console.attributes, 7, sizeof console.attributes);
  console.cursor_row = 1;
  console.cursor_column = 1;
}

namespace {

// Its constructor runs before main. It stands after console in this source file, so console is
// already constructed when reset assigns to it.
struct ResetAtStart {
  ResetAtStart() { reset(); }
} reset_at_start;

void record(Event event) {
  console.events.push_back(std::move(event));
}

// Counts a keyboard read; false when it is interrupted (or one before was).
bool read_goes_on() {
  ++console.reads;
  // With interrupt_at_read 2, the first read goes on and the second sets the flag. Nothing but
  // reset clears it, so later reads fail too.
  if (console.defer_interrupts && console.interrupt_at_read > 0 &&
      console.reads >= console.interrupt_at_read)
    console.interrupted = true;
  return !console.interrupted;
}

} // namespace

// Fields not named keep their defaults, so an event built by a test equals a recorded one under
// the defaulted comparison.
Event out(const std::string &text) {
  return {.call = Call::Out, .text = text};
}
Event set_cursor(int row, int column) {
  return {.call = Call::SetCursor, .row = row, .column = column};
}
Event write_char(char character, int attribute) {
  // Going through unsigned char keeps bytes above 127 positive: 0xC4 is recorded as 196 whether or
  // not char is signed.
  return {.call = Call::WriteChar,
          .character = static_cast<unsigned char>(character),
          .attribute = attribute};
}
Event read_key(int result) {
  return {.call = Call::ReadKey, .result = result};
}
Event take_waiting_key(int result) {
  return {.call = Call::TakeWaitingKey, .result = result};
}
Event read_input_line(const std::string &line) {
  return {.call = Call::ReadInputLine, .text = line};
}

void PrintTo(const Event &event, std::ostream *os) {
  // Indexed by the value of Call, so the order here must follow the enum.
  static const char *names[] = {"out",      "set_cursor",       "write_char",
                                "read_key", "take_waiting_key", "read_input_line"};
  *os << names[static_cast<int>(event.call)];
  switch (event.call) {
  case Call::Out:
  case Call::ReadInputLine: *os << "(\"" << event.text << "\")"; break;
  case Call::SetCursor: *os << "(" << event.row << ", " << event.column << ")"; break;
  case Call::WriteChar:
    *os << "('" << static_cast<char>(event.character) << "', 0x" << std::hex << event.attribute
        << std::dec << ")";
    break;
  default: *os << " -> " << event.result;
  }
}

std::string screen_row(int row) {
  // A screen row has no terminator, so the length is given. The row must lie in 1 to 25; it is not
  // checked.
  return std::string(console.screen[row - 1], 80);
}

std::vector<Event> events_of(std::initializer_list<Call> calls) {
  std::vector<Event> chosen;
  // A kind listed twice in calls would put its events in twice.
  for (const Event &event : console.events)
    for (Call call : calls)
      if (event.call == call) chosen.push_back(event);
  return chosen;
}

} // namespace fake

namespace dos {

using fake::console;

void out_write(const char *text, std::size_t length) {
  console.out.append(text, length);
  // A write after any other kind of event starts a new Out event, so the order of output and
  // cursor calls stays visible.
  if (console.events.empty() || console.events.back().call != fake::Call::Out)
    fake::record(fake::out(""));
  console.events.back().text.append(text, length);
}

void out_text(const char *text) {
  out_write(text, std::strlen(text));
}

void out_format(const char *format, ...) {
  char text[16384];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // vsnprintf returns the full length even when it cut the text, so longer output is limited to
  // the 16383 characters that are in the buffer.
  if (n > 0) out_write(text, static_cast<std::size_t>(n) < sizeof text ? n : sizeof text - 1);
}

void out_flush() {}

// The recorded output is no terminal: shown bytes go as they are.
void out_shown(const char *text, std::size_t length) {
  out_write(text, length);
}

std::size_t shown_text(const char *text, std::size_t length, char *shown) {
  std::memcpy(shown, text, length);
  return length;
}

bool out_is_terminal() {
  return false;
}

void set_cursor(int row, int column) {
  console.cursor_row = row;
  console.cursor_column = column;
  fake::record(fake::set_cursor(row, column));
}

void write_char_attr(char character, int attribute) {
  int row = console.cursor_row, column = console.cursor_column;
  // A position off the screen stores nothing, yet the call is still recorded. The cursor does not
  // advance.
  if (row >= 1 && row <= 25 && column >= 1 && column <= 80) {
    console.screen[row - 1][column - 1] = character;
    console.attributes[row - 1][column - 1] = static_cast<unsigned char>(attribute);
  }
  fake::record(fake::write_char(character, attribute));
}

int read_key() {
  int code = 0;
  // read_goes_on comes first so that a read counts even when the script is empty. An interrupted
  // read leaves its key in the queue.
  if (fake::read_goes_on() && !console.keys.empty()) {
    code = console.keys.front();
    console.keys.pop_front();
  }
  fake::record(fake::read_key(code));
  return code;
}

int take_waiting_key() {
  int code = no_key;
  if (fake::read_goes_on() && !console.waiting_keys.empty()) {
    code = console.waiting_keys.front();
    console.waiting_keys.pop_front();
  }
  fake::record(fake::take_waiting_key(code));
  return code;
}

bool read_input_line(char *buffer, std::size_t size) {
  bool got = fake::read_goes_on() && !console.lines.empty();
  std::string line;
  if (got) {
    line = console.lines.front();
    console.lines.pop_front();
  }
  // The event holds the whole line, even when the caller's buffer takes only part of it.
  fake::record(fake::read_input_line(line));
  if (size > 0) {
    // One byte is kept for the terminator: size 5 takes four characters of a longer line.
    std::size_t kept = line.size() < size - 1 ? line.size() : size - 1;
    std::memcpy(buffer, line.data(), kept);
    buffer[kept] = '\0';
  }
  if (console.echo_lines) out_write(line.data(), line.size());
  if (console.echo_lines || !got) out_write("\n", 1);
  return got;
}

void start(bool defer_interrupts) {
  console.started = true;
  console.defer_interrupts = defer_interrupts;
}

bool interrupted() {
  return console.interrupted;
}

// Tests reach this only inside a death test: the recorded standard output
// goes to standard error there, for the test to match.
void finish(int status) {
  std::fwrite(console.out.data(), 1, console.out.size(), stderr);
  std::fflush(stderr);
  // _Exit runs no destructors or exit handlers, so the output is written and flushed before it.
  std::_Exit(status);
}

} // namespace dos
