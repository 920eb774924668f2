// Drives the real console services from the command line, for the end-to-end
// tests of standard output, the screen and the keyboard. Each argument is one
// step; a step that takes values reads them from the arguments after it:
//   defer              start with interrupts deferred (must come first)
//   key                read_key, then "key <code>"
//   wait               take_waiting_key, then "waiting <code>"
//   line <size>        read_input_line, then "line <0|1> [<text>]"
//   at <attr> <row> <column> <text>   write_at
//   page <S|W|N> <count>  count numbered lines, each followed by pause_check(0)
//   lines <count>      count numbered lines, not counted
//   interrupted        "interrupted <0|1>"
// Without "defer" the console starts with interrupts ending the program.
#include "common/dos.h"
#include "findtxt/paging.h"

#include <cstdlib>
#include <cstring>

namespace {

void page(const char *mode, int count) {
  findtxt::Paging paging;
  paging.pause_mode = mode[0] == 'S'   ? findtxt::PauseMode::Screen
                      : mode[0] == 'W' ? findtxt::PauseMode::Wait
                                       : findtxt::PauseMode::None;
  for (int n = 1; n <= count; ++n) {
    dos::out_format("line %d\n", n);
    findtxt::pause_check(paging, 0);
  }
}

} // namespace

int main(int argc, char **argv) {
  int i = 1;
  bool defer = i < argc && std::strcmp(argv[i], "defer") == 0;
  if (defer) ++i;
  dos::start(defer);
  while (i < argc) {
    const char *step = argv[i++];
    auto value = [&]() -> const char * { return i < argc ? argv[i++] : ""; };
    if (std::strcmp(step, "key") == 0) {
      dos::out_format("key %d\n", dos::read_key());
    } else if (std::strcmp(step, "wait") == 0) {
      dos::out_format("waiting %d\n", dos::take_waiting_key());
    } else if (std::strcmp(step, "line") == 0) {
      char buffer[256];
      std::size_t size = std::strtoul(value(), nullptr, 10);
      if (size > sizeof buffer) size = sizeof buffer;
      bool got = dos::read_input_line(buffer, size);
      dos::out_format("line %d [%s]\n", got ? 1 : 0, size > 0 ? buffer : "");
    } else if (std::strcmp(step, "at") == 0) {
      int attribute = std::atoi(value());
      int row = std::atoi(value());
      int column = std::atoi(value());
      findtxt::write_at(attribute, row, column, value());
    } else if (std::strcmp(step, "page") == 0) {
      const char *mode = value();
      page(mode, std::atoi(value()));
    } else if (std::strcmp(step, "lines") == 0) {
      int count = std::atoi(value());
      for (int n = 1; n <= count; ++n) dos::out_format("line %d\n", n);
    } else if (std::strcmp(step, "interrupted") == 0) {
      dos::out_format("interrupted %d\n", dos::interrupted() ? 1 : 0);
    }
  }
  dos::finish(0);
}
