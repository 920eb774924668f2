// Standard output, screen and keyboard in a Windows console.
//
// Standard output is written with WriteFile, bytes as they are: the layer
// itself turns LF into CR LF, so nothing is translated twice. The screen is
// the console (CONOUT$), whatever standard output is: the bottom 25 rows of
// its visible window stand for the 25-row screen. The keyboard is standard
// input; a console there is read event by event for single keys, and in its
// own line mode, with its own echo, for lines.
//
// Ctrl-C, Ctrl-Break and the closing of the console come through
// SetConsoleCtrlHandler on a thread of the system's. The handler only sets the
// flag that the program's own thread checks and wakes a waiting read; it does
// nothing else, so nothing it does races with the program. Deferred, the
// program polls the flag with interrupted(). Otherwise the layer checks it on
// the program's thread at every write, file read and status, and after every
// keyboard wait, and ends the run there: the console's mode restored and
// standard output written out first.
#include "common/dos.h"

#include "common/console_text.h"
#include "common/win32/win32.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace dos {
namespace {

// ---- Process state ---------------------------------------------------------

bool defer_mode = false;
// The control event that interrupted the run plus 1, broken_pipe when
// standard output's reader has gone (an interrupt too), or 0.
volatile LONG interrupt_event = 0;
constexpr LONG broken_pipe = -1;
// Set with the interrupt, so that a waiting read wakes up.
HANDLE interrupt_wake = nullptr;
// The exit status of a run ended by Ctrl-C or Ctrl-Break, as Windows' own
// handling gives it.
constexpr UINT interrupt_status = 0xC000013A;

// The thread that called start, the program's own.
DWORD main_thread = 0;

HANDLE out_handle = INVALID_HANDLE_VALUE;
HANDLE in_handle = INVALID_HANDLE_VALUE;

[[noreturn]] void end_by_interrupt();

bool ending = false; // end_by_interrupt is at work

// Ends the run when an interrupt came and is not deferred.
inline void check_interrupt() {
  if (interrupt_event != 0 && !defer_mode && !ending) end_by_interrupt();
}

// Writes all of bytes to handle; gives up on an error.
void write_all(HANDLE handle, const char *bytes, std::size_t length) {
  while (length > 0) {
    DWORD chunk = length > 1u << 30 ? 1u << 30 : static_cast<DWORD>(length), written = 0;
    if (!WriteFile(handle, bytes, chunk, &written, nullptr) || written == 0) return;
    bytes += written;
    length -= written;
  }
}

// ---- Standard output -------------------------------------------------------

// Whether an interrupt that ends the run writes out standard output: only to
// a console or a disk file, where the write cannot hang on a stalled reader.
bool out_flush_on_interrupt = false;
bool stdout_console = false;

// ---- Screen ----------------------------------------------------------------

constexpr int screen_rows = 25;
constexpr int screen_columns = 80;
HANDLE screen = INVALID_HANDLE_VALUE;
// Where set_cursor last put the cursor on the 25 x 80 screen.
int cursor_row = screen_rows;
int cursor_column = 1;

// The console position of the cursor's screen position: the screen's bottom
// row is the bottom row of the console's visible window. Positions the window
// cannot show (a window shorter than 25 rows or narrower than 80 columns) are
// clamped to its edge and reported as not visible.
bool console_position(COORD &at) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  SMALL_RECT window{0, 0, screen_columns - 1, screen_rows - 1};
  if (GetConsoleScreenBufferInfo(screen, &info)) window = info.srWindow;
  int row = window.Bottom - screen_rows + cursor_row;
  int column = window.Left + cursor_column - 1;
  bool visible = cursor_row >= 1 && cursor_row <= screen_rows && cursor_column >= 1 &&
                 cursor_column <= screen_columns && row >= window.Top && column <= window.Right;
  if (row < window.Top) row = window.Top;
  if (row > window.Bottom) row = window.Bottom;
  if (column < window.Left) column = window.Left;
  if (column > window.Right) column = window.Right;
  at = COORD{static_cast<SHORT>(column), static_cast<SHORT>(row)};
  return visible;
}

// ---- Keyboard --------------------------------------------------------------

bool stdin_console = false;
bool stdin_pipe = false;
DWORD saved_input_mode = 0; // the console's own input mode, while key_mode_active
volatile LONG key_mode_active = 0;

// Input from a file or pipe, and lines from the console, are read in chunks.
char in_buffer[4096];
std::size_t in_next = 0;
std::size_t in_used = 0;
int pending_code = -1; // the second code of an extended key
// A key event that stands for several presses of its key.
int repeated_code = -1;
int repeats_left = 0;

// One key at a time: no line editing, no echo; Ctrl-C still goes to the
// handler.
void enter_key_mode() {
  if (!stdin_console || !GetConsoleMode(in_handle, &saved_input_mode)) return;
  key_mode_active = 1; // before the change, so that the handler undoes it
  SetConsoleMode(in_handle, ENABLE_PROCESSED_INPUT);
}

void leave_key_mode() {
  if (!key_mode_active) return;
  SetConsoleMode(in_handle, saved_input_mode);
  key_mode_active = 0;
}

// Waits up to timeout_ms (INFINITE: without limit) for standard input. False
// on timeout or after an interrupt.
bool wait_input(DWORD timeout_ms) {
  if (interrupt_event) return false;
  HANDLE handles[2] = {in_handle, interrupt_wake};
  DWORD count = interrupt_wake != nullptr ? 2 : 1;
  return WaitForMultipleObjects(count, handles, FALSE, timeout_ms) == WAIT_OBJECT_0 &&
         !interrupt_event;
}

bool is_modifier(WORD key) {
  switch (key) {
  case VK_SHIFT:
  case VK_CONTROL:
  case VK_MENU:
  case VK_CAPITAL:
  case VK_NUMLOCK:
  case VK_SCROLL:
  case VK_LWIN:
  case VK_RWIN:
  case VK_APPS: return true;
  default: return false;
  }
}

// The first code of a key press, or negative for a key that gives none (a
// modifier alone). A character key gives its character, in the console's
// input code page. A key without one (cursor keys, function keys, also the
// ones Windows marks as enhanced, for which a PC gives E0h first) and Alt
// with a character key give 0, and then their scan code on the next read.
int first_code(const KEY_EVENT_RECORD &key) {
  unsigned char character = static_cast<unsigned char>(key.uChar.AsciiChar);
  DWORD state = key.dwControlKeyState;
  bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  if (character != 0 && !(alt && !ctrl)) return character; // AltGr is Ctrl and Alt
  if (is_modifier(key.wVirtualKeyCode) || key.wVirtualScanCode == 0) return -1;
  // F11 and F12 came after the PC's codes were laid out: theirs are 133 and
  // 134, not their scan codes.
  pending_code = key.wVirtualKeyCode == VK_F11   ? 133
                 : key.wVirtualKeyCode == VK_F12 ? 134
                                                 : key.wVirtualScanCode & 0xFF;
  return 0;
}

// The next key press from the console, waiting up to timeout_ms; negative on
// timeout, at the end of input or after an interrupt.
int console_key(DWORD timeout_ms) {
  if (repeats_left > 0) {
    --repeats_left;
    return repeated_code;
  }
  while (wait_input(timeout_ms)) {
    INPUT_RECORD record;
    DWORD read = 0;
    if (!ReadConsoleInputA(in_handle, &record, 1, &read)) return -1;
    if (read == 0 || record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    int code = first_code(record.Event.KeyEvent);
    if (code < 0) continue;
    if (record.Event.KeyEvent.wRepeatCount > 1 && code != 0) {
      repeated_code = code;
      repeats_left = record.Event.KeyEvent.wRepeatCount - 1;
    }
    return code;
  }
  return -1;
}

// A pipe cannot be waited on: while it is empty and open, it is looked at
// again every few milliseconds, so that an interrupt ends the wait. True when
// a read will not block (data, the writer gone, or not a pipe).
bool wait_pipe() {
  if (!stdin_pipe) return true;
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(in_handle, nullptr, 0, nullptr, &available, nullptr) || available > 0)
      return true;
    if (WaitForSingleObject(interrupt_wake, 5) == WAIT_OBJECT_0) return false;
  }
}

// The next byte of redirected input, or of a line from the console in its own
// line mode. False at the end of input, on an error or after an interrupt.
bool read_byte(unsigned char &byte) {
  if (interrupt_event) return false;
  if (in_next < in_used) {
    byte = static_cast<unsigned char>(in_buffer[in_next++]);
    return true;
  }
  DWORD n = 0;
  bool ok = stdin_console
                ? wait_input(INFINITE) &&
                      ReadConsoleA(in_handle, in_buffer, sizeof in_buffer, &n, nullptr)
                : wait_pipe() && ReadFile(in_handle, in_buffer, sizeof in_buffer, &n, nullptr);
  if (!ok || n == 0 || interrupt_event) return false;
  in_used = n;
  in_next = 1;
  byte = static_cast<unsigned char>(in_buffer[0]);
  return true;
}

int take_pending_code() {
  int code = pending_code;
  pending_code = -1;
  return code;
}

// ---- Interrupts ------------------------------------------------------------

void end_by_interrupt() {
  ending = true;
  leave_key_mode();
  if (!out_flush_on_interrupt) console::drop_output();
  out_flush();
  if (interrupt_event == CTRL_C_EVENT + 1 && screen != INVALID_HANDLE_VALUE)
    write_all(screen, "^C\r\n", 4);
  ExitProcess(interrupt_status);
}

BOOL WINAPI on_control(DWORD event) {
  InterlockedCompareExchange(&interrupt_event, static_cast<LONG>(event) + 1, 0);
  SetEvent(interrupt_wake);
  // The process ends as soon as the handler returns from these: the program's
  // thread gets the time Windows allows to end its step and the run.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
    Sleep(INFINITE);
  return TRUE;
}

} // namespace

// ---- Standard output and answer lines --------------------------------------

namespace console {

long write_out(const char *bytes, std::size_t length) {
  check_interrupt();
  DWORD chunk = length > 1u << 30 ? 1u << 30 : static_cast<DWORD>(length), written = 0;
  if (WriteFile(out_handle, bytes, chunk, &written, nullptr)) return static_cast<long>(written);
  const DWORD error = GetLastError();
  if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED) {
    InterlockedCompareExchange(&interrupt_event, broken_pipe, 0);
    check_interrupt();
  }
  return -1;
}

bool read_line_byte(unsigned char &byte) {
  if (read_byte(byte)) return true;
  check_interrupt();
  return false;
}

// The console echoes what is typed; a line that does not come from the
// console, or goes to standard output that is not the console, the layer
// echoes.
bool echoes_lines() {
  return !(stdin_console && stdout_console);
}

} // namespace console

bool out_is_terminal() {
  return stdout_console;
}

// ---- Screen ----------------------------------------------------------------

void set_cursor(int row, int column) {
  out_flush();
  cursor_row = row;
  cursor_column = column;
  if (screen == INVALID_HANDLE_VALUE) return;
  COORD at;
  console_position(at);
  SetConsoleCursorPosition(screen, at);
}

void write_char_attr(char character, int attribute) {
  out_flush();
  if (screen == INVALID_HANDLE_VALUE) return;
  COORD at;
  if (!console_position(at)) return;
  DWORD written;
  WORD cell = static_cast<WORD>(attribute & 0xFF);
  WriteConsoleOutputCharacterA(screen, &character, 1, at, &written);
  WriteConsoleOutputAttribute(screen, &cell, 1, at, &written);
}

// ---- Keyboard --------------------------------------------------------------

int read_key() {
  out_flush();
  if (pending_code >= 0) return take_pending_code();
  unsigned char byte;
  if (!stdin_console) {
    bool got = read_byte(byte);
    check_interrupt();
    return got ? byte : 0;
  }
  enter_key_mode();
  int code = console_key(INFINITE);
  leave_key_mode();
  check_interrupt();
  return code >= 0 ? code : 0;
}

int take_waiting_key() {
  out_flush();
  if (pending_code >= 0) return take_pending_code();
  if (!stdin_console) return no_key;
  enter_key_mode();
  int code = console_key(0);
  leave_key_mode();
  return code >= 0 ? code : no_key;
}

// ---- Process ---------------------------------------------------------------

void start(bool defer_interrupts) {
  defer_mode = defer_interrupts;
  main_thread = GetCurrentThreadId();
  out_handle = GetStdHandle(STD_OUTPUT_HANDLE);
  in_handle = GetStdHandle(STD_INPUT_HANDLE);
  // Nothing of the C runtime's own text translation, should anything use it.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  DWORD mode;
  stdout_console = GetConsoleMode(out_handle, &mode) != 0;
  stdin_console = GetConsoleMode(in_handle, &mode) != 0;
  stdin_pipe = GetFileType(in_handle) == FILE_TYPE_PIPE;
  out_flush_on_interrupt = stdout_console || GetFileType(out_handle) == FILE_TYPE_DISK;
  screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
  interrupt_wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(on_control, TRUE);
}

bool interrupted() {
  return interrupt_event != 0;
}

void finish(int status) {
  out_flush();
  leave_key_mode();
  // A deferred interrupt ends the program as Ctrl-C would have, so that a
  // calling script sees the interrupt.
  if (interrupt_event != 0) ExitProcess(interrupt_status);
  std::exit(status);
}

namespace win32 {

void end_if_interrupted() {
  // Workers of findtxt read files too: only the program's own thread ends
  // the run, since ending it flushes standard output.
  if (GetCurrentThreadId() == main_thread) check_interrupt();
}

HANDLE wake_event() {
  return interrupt_wake;
}

} // namespace win32

} // namespace dos
