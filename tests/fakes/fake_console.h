// A recording stand-in for standard output, the screen and the keyboard: link
// it in place of the real console to see what a program writes where, and to
// script the keys and answer lines it reads.
#pragma once

#include <deque>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <vector>

namespace fake {

enum class Call { Out, SetCursor, WriteChar, ReadKey, TakeWaitingKey, ReadInputLine };

// One call, in the order made. Consecutive standard output writes are joined
// into one Out event holding their text (LF not translated).
struct Event {
  Call call;
  std::string text{}; // Out: the text; ReadInputLine: the line given
  int row = 0;        // SetCursor
  int column = 0;     // SetCursor
  int character = 0;  // WriteChar
  int attribute = 0;  // WriteChar
  int result = 0;     // ReadKey, TakeWaitingKey: the code returned
  bool operator==(const Event &) const = default;
};

// Shown by GoogleTest when events differ.
void PrintTo(const Event &event, std::ostream *os);

Event out(const std::string &text);
Event set_cursor(int row, int column);
Event write_char(char character, int attribute);
Event read_key(int result);
Event take_waiting_key(int result);
Event read_input_line(const std::string &line);

struct Console {
  // The script. read_key gives 0 once keys is used up (end of input);
  // take_waiting_key gives dos::no_key once waiting_keys is; read_input_line
  // gives false and an empty line once lines is.
  std::deque<int> keys;
  std::deque<int> waiting_keys;
  std::deque<std::string> lines;
  // Echo each answer line and a line end to standard output, as the real
  // console does for redirected input; off, as on a terminal (only the line
  // end at the end of input).
  bool echo_lines = true;
  // When n > 0, the nth keyboard read (read_key, take_waiting_key or
  // read_input_line) is interrupted: interrupted() turns true and that read and
  // all later ones see the end of input. Takes effect only after start(true).
  int interrupt_at_read = 0;

  // What was recorded.
  std::string out;           // all of standard output, LF not translated
  std::vector<Event> events; // every call in order
  bool started = false;
  bool defer_interrupts = false;
  bool interrupted = false;
  int reads = 0;
  int cursor_row = 0, cursor_column = 0;
  char screen[25][80];
  unsigned char attributes[25][80];
};

extern Console console;

// A fresh console: empty script and record, a blank screen (spaces, attribute
// 7) and the cursor at row 1, column 1.
void reset();
// Row (1 to 25) of the screen as text, 80 characters.
std::string screen_row(int row);
// Only the events of the given kinds, in order.
std::vector<Event> events_of(std::initializer_list<Call> calls);

} // namespace fake
