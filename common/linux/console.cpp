// Standard output, screen and keyboard on a POSIX terminal.
//
// The screen is the controlling terminal (/dev/tty), whatever standard output
// is: the bottom 25 rows of the terminal stand for the 25-row screen. The
// keyboard is standard input; a terminal there is put into no-echo, one-key
// mode for each key read and gets its own mode back right after, and also when
// a signal ends the program.
#include "common/dos.h"

#include "common/console_text.h"
#include "common/linux/linux.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace dos {
namespace {

// ---- Process state ---------------------------------------------------------

bool defer_mode = false;
// The signal of the interrupt that came (SIGPIPE for a broken standard
// output), or 0.
volatile sig_atomic_t interrupt_signal = 0;
// Written by a deferred interrupt so that a waiting read wakes up.
int wake_pipe[2] = {-1, -1};
constexpr int end_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// ---- Standard output -------------------------------------------------------

// Whether a signal handler may flush standard output: only to a terminal or a
// regular file, where the write cannot hang on a reader that is gone or stalled.
bool out_flush_on_signal = false;
bool stdout_tty = false;

// ---- Screen ----------------------------------------------------------------

constexpr int screen_rows = 25;
constexpr int screen_columns = 80;
int tty = -1;
// Where set_cursor last put the cursor on the 25 x 80 screen.
int cursor_row = screen_rows;
int cursor_column = 1;

void terminal_size(int &rows, int &columns) {
  rows = screen_rows;
  columns = screen_columns;
  winsize size{};
  if (::ioctl(tty, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    columns = size.ws_col;
  }
}

// The terminal position of the cursor's screen position: the screen's bottom
// row is the terminal's bottom row. Positions the terminal cannot show (a
// terminal shorter than 25 rows or narrower than 80 columns) are clamped to
// its edge and reported as not visible.
bool terminal_position(int &row, int &column) {
  int rows, columns;
  terminal_size(rows, columns);
  row = rows - screen_rows + cursor_row;
  column = cursor_column;
  bool visible = cursor_row >= 1 && cursor_row <= screen_rows && cursor_column >= 1 &&
                 cursor_column <= screen_columns && row >= 1 && column <= columns;
  if (row < 1) row = 1;
  if (row > rows) row = rows;
  if (column < 1) column = 1;
  if (column > columns) column = columns;
  return visible;
}

// The SGR sequence for a PC attribute: colour bits 0-2 foreground, bit 3
// bright, bits 4-6 background, bit 7 blink. The PC's normal colours (light
// grey on black) are the terminal's own default colours.
int attribute_sgr(int attribute, char *text, std::size_t size) {
  static constexpr char ansi_colour[8] = {'0', '4', '2', '6', '1', '5', '3', '7'}; // PC order
  char foreground = ansi_colour[attribute & 7];
  char background = ansi_colour[(attribute >> 4) & 7];
  bool bright = (attribute & 8) != 0;
  int n = std::snprintf(text, size, "\x1b[0");
  if (bright)
    n += std::snprintf(text + n, size - n, ";9%c", foreground);
  else if (foreground != '7')
    n += std::snprintf(text + n, size - n, ";3%c", foreground);
  if (background != '0') n += std::snprintf(text + n, size - n, ";4%c", background);
  if (attribute & 0x80) n += std::snprintf(text + n, size - n, ";5");
  n += std::snprintf(text + n, size - n, "m");
  return n;
}

// ---- Keyboard --------------------------------------------------------------

bool stdin_tty = false;
termios saved_mode{}; // the terminal's own mode, while raw_mode is set
termios raw_mode{};
volatile sig_atomic_t raw_active = 0;

// Input from a file or pipe is read in chunks; a terminal is read a byte at a
// time so that keys not yet read stay with the terminal.
char in_buffer[4096];
std::size_t in_next = 0;
std::size_t in_used = 0;
int pushed_back = -1;  // a byte read ahead on the terminal
int pending_code = -1; // the second code of an extended key

// How long the rest of an escape sequence may take to arrive after its ESC.
constexpr int escape_wait_ms = 50;

void enter_raw() {
  if (!stdin_tty || ::tcgetattr(0, &saved_mode) != 0) return;
  raw_mode = saved_mode;
  raw_mode.c_lflag &= ~(ICANON | ECHO | ECHONL);
  raw_mode.c_cc[VMIN] = 1;
  raw_mode.c_cc[VTIME] = 0;
  raw_active = 1; // before the change, so that a signal handler undoes it
  ::tcsetattr(0, TCSANOW, &raw_mode);
}

void leave_raw() {
  if (!raw_active) return;
  ::tcsetattr(0, TCSANOW, &saved_mode);
  raw_active = 0;
}

// Waits up to timeout_ms (negative: without limit) for standard input to be
// readable. False on timeout or after an interrupt.
bool wait_input(int timeout_ms) {
  for (;;) {
    if (interrupt_signal) return false;
    pollfd fds[2] = {{0, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    int n = ::poll(fds, wake_pipe[0] >= 0 ? 2 : 1, timeout_ms);
    if (n > 0) return !interrupt_signal;
    if (n == 0) return false;
    if (errno != EINTR) return true; // the read will report the fault
  }
}

// The next byte of standard input, waiting up to timeout_ms. False at the end
// of input, on an error, on timeout or after an interrupt.
bool read_byte(unsigned char &byte, int timeout_ms) {
  if (interrupt_signal) return false;
  if (pushed_back >= 0) {
    byte = static_cast<unsigned char>(pushed_back);
    pushed_back = -1;
    return true;
  }
  if (in_next < in_used) {
    byte = static_cast<unsigned char>(in_buffer[in_next++]);
    return true;
  }
  if (!wait_input(timeout_ms)) return false;
  for (;;) {
    ssize_t n = stdin_tty ? ::read(0, &byte, 1) : ::read(0, in_buffer, sizeof in_buffer);
    if (n < 0 && errno == EINTR && !interrupt_signal) continue;
    if (n <= 0) return false;
    if (!stdin_tty) {
      in_used = static_cast<std::size_t>(n);
      in_next = 1;
      byte = static_cast<unsigned char>(in_buffer[0]);
    }
    return true;
  }
}

// The PC's second code for a cursor or function key sent as "ESC [ number
// final" or "ESC O final"; otherwise the final byte.
int extended_code(int number, unsigned char final) {
  switch (final) {
  case 'A': return 72; // up
  case 'B': return 80; // down
  case 'C': return 77; // right
  case 'D': return 75; // left
  case 'H': return 71; // home
  case 'F': return 79; // end
  case 'P': return 59; // F1 to F4
  case 'Q': return 60;
  case 'R': return 61;
  case 'S': return 62;
  case '~': break;
  default: return final;
  }
  static constexpr struct {
    int number, code;
  } tilde_keys[] = {{1, 71},  {2, 82},  {3, 83},  {4, 79},  {5, 73},   {6, 81},  {7, 71},
                    {8, 79},  {11, 59}, {12, 60}, {13, 61}, {14, 62},  {15, 63}, {17, 64},
                    {18, 65}, {19, 66}, {20, 67}, {21, 68}, {23, 133}, {24, 134}};
  for (auto key : tilde_keys)
    if (key.number == number) return key.code;
  return final;
}

// After an ESC from the terminal: a lone ESC is the Escape key; a sequence
// (cursor, function or Alt key) is one key with two codes, 0 now and its
// second code on the next read.
int decode_escape() {
  unsigned char byte;
  if (!read_byte(byte, escape_wait_ms)) return 27;
  if (byte != '[' && byte != 'O') {
    pending_code = byte; // Alt and a key
    return 0;
  }
  int number = 0; // the first parameter; the others (modifiers) do not count
  bool first = true;
  unsigned char final = 0;
  for (int i = 0; i < 16 && read_byte(byte, escape_wait_ms); ++i) {
    if (byte >= 0x40 && byte <= 0x7E) {
      final = byte;
      break;
    }
    if (byte == ';') first = false;
    if (first && byte >= '0' && byte <= '9' && number < 100) number = number * 10 + (byte - '0');
  }
  pending_code = extended_code(number, final);
  return 0;
}

int take_pending_code() {
  int code = pending_code;
  pending_code = -1;
  return code;
}

// One key from the terminal in raw mode, first byte given. A character that
// the terminal sends as several UTF-8 bytes is one key (its first byte).
int decode_key(unsigned char byte) {
  if (byte == 0x1B) return decode_escape();
  int more = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
  unsigned char next;
  while (more-- > 0 && read_byte(next, escape_wait_ms)) {
    if ((next & 0xC0) != 0x80) {
      pushed_back = next;
      break;
    }
  }
  return byte;
}

// ---- Signals ---------------------------------------------------------------

struct sigaction end_action {};
struct sigaction stop_action {};

void flush_from_handler() {
  std::size_t length;
  const char *pending = console::pending_output(length);
  if (out_flush_on_signal && length > 0) host::write_all(1, pending, length);
}

// Gives signal its default action and lets it through.
void restore_default(int signal) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal, &default_action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// Ends the process by the signal's own default action.
void die_by(int signal) {
  restore_default(signal);
  ::raise(signal);
  ::_exit(128 + signal);
}

void on_end_signal(int signal) {
  int saved_errno = errno;
  if (defer_mode) {
    interrupt_signal = signal;
    if (wake_pipe[1] >= 0) host::write_all(wake_pipe[1], "!", 1);
    errno = saved_errno;
    return;
  }
  if (raw_active) ::tcsetattr(0, TCSANOW, &saved_mode);
  flush_from_handler();
  if (signal == SIGINT && tty >= 0) host::write_all(tty, "^C\r\n", 4);
  die_by(signal);
}

// Standard output's reader has gone: an interrupt like the end signals, and
// the program ends by SIGPIPE, which is ignored while it runs so that the
// run can end as it does for those. Nothing is left to flush.
void on_broken_pipe() {
  if (defer_mode) {
    if (interrupt_signal == 0) interrupt_signal = SIGPIPE;
    return;
  }
  leave_raw();
  die_by(SIGPIPE);
}

// Ctrl-Z while a key is awaited: the terminal gets its own mode back while the
// program is stopped, and the key mode again when it goes on.
void on_stop(int) {
  int saved_errno = errno;
  bool raw = raw_active;
  if (raw) ::tcsetattr(0, TCSANOW, &saved_mode);
  restore_default(SIGTSTP);
  ::raise(SIGTSTP); // stopped here until continued
  ::sigaction(SIGTSTP, &stop_action, nullptr);
  if (raw) ::tcsetattr(0, TCSANOW, &raw_mode);
  errno = saved_errno;
}

// Installs handler for signal unless the signal is ignored (as for a program
// started in the background or under nohup).
void catch_signal(int signal, const struct sigaction &action) {
  struct sigaction old {};
  if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  ::sigaction(signal, &action, nullptr);
}

void set_up_signals() {
  end_action.sa_handler = on_end_signal;
  sigemptyset(&end_action.sa_mask);
  for (int signal : end_signals) sigaddset(&end_action.sa_mask, signal);
  end_action.sa_flags = 0; // no restart: a waiting read must return
  for (int signal : end_signals) catch_signal(signal, end_action);
  stop_action.sa_handler = on_stop;
  sigemptyset(&stop_action.sa_mask);
  stop_action.sa_flags = 0;
  catch_signal(SIGTSTP, stop_action);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

} // namespace

// ---- Standard output and answer lines --------------------------------------

namespace console {

long write_out(const char *bytes, std::size_t length) {
  // After an interrupt standard output is not waited for long: a reader that
  // has stalled for a second does not keep the run from ending.
  pollfd out{1, POLLOUT, 0};
  if (interrupt_signal && ::poll(&out, 1, 1000) != 1) return -1;
  ssize_t n;
  do n = ::write(1, bytes, length);
  while (n < 0 && errno == EINTR && !interrupt_signal);
  if (n < 0 && errno == EPIPE) on_broken_pipe();
  return static_cast<long>(n);
}

bool read_line_byte(unsigned char &byte) {
  return read_byte(byte, -1);
}

// The terminal echoes what is typed; a line that does not come from a
// terminal, or goes to standard output that is not one, the layer echoes.
bool echoes_lines() {
  return !(stdin_tty && stdout_tty);
}

} // namespace console

bool out_is_terminal() {
  return stdout_tty;
}

// ---- Screen ----------------------------------------------------------------

void set_cursor(int row, int column) {
  out_flush();
  cursor_row = row;
  cursor_column = column;
  if (tty < 0) return;
  int terminal_row, terminal_column;
  terminal_position(terminal_row, terminal_column);
  char text[32];
  int n = std::snprintf(text, sizeof text, "\x1b[%d;%dH", terminal_row, terminal_column);
  host::write_all(tty, text, static_cast<std::size_t>(n));
}

void write_char_attr(char character, int attribute) {
  out_flush();
  if (tty < 0) return;
  int terminal_row, terminal_column;
  if (!terminal_position(terminal_row, terminal_column)) return;
  // ESC 7 and ESC 8 save and restore the cursor (and the colours) around the
  // character, so the cursor stays where it was, also in the last column.
  char text[64];
  int n = std::snprintf(text, sizeof text, "\x1b\x37");
  n += attribute_sgr(attribute, text + n, sizeof text - n);
  unsigned char shown = static_cast<unsigned char>(character);
  text[n++] = shown >= 0x20 && shown < 0x7F ? static_cast<char>(shown) : '?';
  n += std::snprintf(text + n, sizeof text - n, "\x1b[0m\x1b\x38");
  host::write_all(tty, text, static_cast<std::size_t>(n));
}

// ---- Keyboard --------------------------------------------------------------

int read_key() {
  out_flush();
  if (pending_code >= 0) return take_pending_code();
  unsigned char byte;
  if (!stdin_tty) return read_byte(byte, -1) ? byte : 0;
  enter_raw();
  int code = read_byte(byte, -1) ? decode_key(byte) : 0;
  leave_raw();
  return code;
}

int take_waiting_key() {
  out_flush();
  if (pending_code >= 0) return take_pending_code();
  if (!stdin_tty) return no_key;
  enter_raw();
  unsigned char byte;
  int code = read_byte(byte, 0) ? decode_key(byte) : no_key;
  leave_raw();
  return code;
}

// ---- Process ---------------------------------------------------------------

void start(bool defer_interrupts) {
  defer_mode = defer_interrupts;
  tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  stdin_tty = ::isatty(0) == 1;
  stdout_tty = ::isatty(1) == 1;
  struct stat out_stat {};
  out_flush_on_signal = stdout_tty || (::fstat(1, &out_stat) == 0 && S_ISREG(out_stat.st_mode));
  if (defer_mode && ::pipe(wake_pipe) == 0) {
    for (int fd : wake_pipe) {
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
      ::fcntl(fd, F_SETFL, O_NONBLOCK);
    }
  }
  set_up_signals();
}

bool interrupted() {
  return interrupt_signal != 0;
}

void finish(int status) {
  out_flush();
  leave_raw();
  // A deferred interrupt ends the program by its signal, so that a calling
  // shell or script sees the interrupt.
  if (interrupt_signal != 0) die_by(interrupt_signal);
  std::exit(status);
}

} // namespace dos
