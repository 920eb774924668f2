// findtxt's command line and run.
#include "findtxt/run.h"

#include "common/exit_status.h"
#include "common/file_walk.h"
#include "common/letters.h"
#include "common/usage.h"
#include "findtxt/paging.h"
#include "findtxt/usage.h"
#include "findtxt/workers.h"

#include <cstring>
#include <new>

namespace findtxt {
namespace {

// The value of the /O that opened the output list, for its message.
const char *output_list_name = "";

[[noreturn]] void fail_output_list(const char *name) {
  dos::out_text("CAN'T OPEN OUTPUT FILE: ");
  dos::out_shown(name, std::strlen(name));
  dos::out_text("\n");
  exit_status::note_error();
  dos::finish(exit_status::value());
}

void close_output_list(Settings &settings) {
  if (settings.output_list == dos::no_handle) return;
  const bool closed = dos::close_file(settings.output_list);
  settings.output_list = dos::no_handle;
  if (!closed) output_list_failed();
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// One or two digits at text[at]; at moves past them.
unsigned read_count(const char *text, int &at) {
  unsigned value = static_cast<unsigned>(text[at++] - '0');
  if (is_digit(text[at])) value = value * 10 + static_cast<unsigned>(text[at++] - '0');
  return value;
}

void read_options(Settings &settings, int count, char **args, int &position) {
  for (; position < count && args[position][0] == '/'; ++position) {
    const char *option = args[position];
    char letter = dos::upper(option[1]);
    const char *value = option[1] != '\0' ? option + 2 : option + 1;
    switch (letter) {
    case 'C': settings.case_insensitive = false; break;
    case 'I':
      if (settings.list_file != dos::no_handle) dos::close_file(settings.list_file);
      settings.list_file = walk::open_list_file(value);
      break;
    case 'M': parse_match_mode(settings, value); break;
    case 'O': open_output_list(settings, value); break;
    case 'P': parse_pause_mode(settings, value); break;
    case 'W': parse_window(settings, value); break;
    default: break;
    }
  }
}

// Searches every file that the FileSpec whose directory part is in the path
// buffer matches, in the order found; their reports are all written before
// the walk goes on.
void search_found_files(dos::FindResult &found, void *context) {
  Searchers &searchers = *static_cast<Searchers *>(context);
  const std::size_t directory_length = std::strlen(walk::path_buffer);
  do {
    // A path too long is reported at once, so the reports before it go first.
    if (directory_length + std::strlen(found.name) > static_cast<std::size_t>(dos::max_path))
      finish_files(searchers);
    if (!walk::build_full_path(static_cast<int>(directory_length), found.name)) continue;
    search_file(searchers, walk::path_buffer, directory_length);
  } while (dos::find_next(found));
  finish_files(searchers);
}

} // namespace

void parse_match_mode(Settings &settings, const char *value) {
  char first = dos::upper(value[0]);
  settings.match_mode = MatchMode::Any;
  if (first == 'A') {
    settings.match_mode = MatchMode::All;
  } else if (first == 'N') {
    char second = dos::upper(value[1]);
    if (second == 'O') settings.match_mode = MatchMode::NoneOf;
    if (second == 'A') settings.match_mode = MatchMode::SomeNotAll;
  }
}

void parse_pause_mode(Settings &settings, const char *value) {
  char first = dos::upper(value[0]);
  if (first == 'S') settings.pause_mode = PauseMode::Screen;
  if (first == 'W') settings.pause_mode = PauseMode::Wait;
}

void parse_window(Settings &settings, const char *value) {
  settings.before_count = 5;
  settings.after_count = 5;
  settings.ring_size = 21;
  int at = 0;
  if (is_digit(value[at])) {
    settings.before_count = read_count(value, at);
    if (value[at] == ',') {
      ++at;
      if (is_digit(value[at])) settings.after_count = read_count(value, at);
    }
  }
  if (settings.before_count + settings.after_count > 20) {
    settings.before_count = 10;
    settings.after_count = 10;
  }
}

void open_output_list(Settings &settings, const char *value) {
  dos::Handle file = dos::open_append(value);
  if (file == dos::no_handle) fail_output_list(value);
  close_output_list(settings);
  settings.output_list = file;
  output_list_name = value;
}

void output_list_failed() {
  fail_output_list(output_list_name);
}

int worker_count() {
  const int processors = dos::processor_count();
  return processors < max_workers ? processors : max_workers;
}

int run(int count, char **args) {
  dos::start(false);
  exit_status::start_run();
  if (usage::asked_for(count, args)) {
    write_usage();
    return exit_status::result;
  }
  write_at(7, 25, 1, " ");
  dos::out_text(banner);

  // The run's own search: its settings and patterns are copied by every
  // worker's, and it searches the files itself when there are no workers.
  // Its buffers are large, so it comes from the heap, where a low memory
  // limit shows as a null block rather than a stack overflow.
  void *memory = dos::allocate(sizeof(Search));
  if (memory == nullptr) {
    dos::out_text("NOT ENOUGH MEMORY\n");
    exit_status::note_error();
    return exit_status::value();
  }
  Search &search = *new (memory) Search;
  Settings &settings = search.settings;
  int position = 0;
  read_options(settings, count, args, position);
  parse_pattern_list(search.pattern_table, position < count ? args[position] : "");
  ++position;

  Writer writer;
  writer.paging.pause_mode = settings.pause_mode;
  writer.output_list = settings.output_list;
  Searchers searchers;
  start_searchers(searchers, search, writer, worker_count());
  // The list file's tokens go where no file is read.
  char token[block_size];
  walk::SpecSource source{args, count, position, settings.list_file, token, block_size};
  walk::walk_file_specs(source, search_found_files, &searchers);
  stop_searchers(searchers);

  close_output_list(settings);
  if (settings.list_file != dos::no_handle) dos::close_file(settings.list_file);
  search.~Search();
  dos::release(memory);
  return exit_status::value();
}

} // namespace findtxt
