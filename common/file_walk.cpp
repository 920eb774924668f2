// The file walk: FileSpecs from the command line or a list file, split,
// checked and searched.
#include "common/file_walk.h"

#include "common/dos_paths.h"
#include "common/exit_status.h"

#include <cstring>

namespace walk {

char path_buffer[dos::max_path + 1];
char name_part[name_part_size];

namespace {

// The characters that make a name part invalid.
constexpr char forbidden[] = "\"/[]:|<>+=;,{}";
constexpr int max_name_part = 12;

bool is_white(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// One message line: the message, then text in place of its "%s". The text
// comes from the command line or the list file: a terminal is shown its
// control characters rather than made to act on them.
void say(const char *message, const char *text) {
  dos::out_text(message);
  dos::out_shown(text, std::strlen(text));
  dos::out_text("\n");
  exit_status::note_error();
}

// Reads the next token of the list file into the token buffer. A token
// longer than the buffer is refused with a message and passed over. An
// interrupt ends the list, also one that never ends (\DEV\ZERO).
const char *next_token(SpecSource &source) {
  for (;;) {
    int c = dos::read_char(source.list_file);
    while (c >= 0 && is_white(c) && !dos::interrupted()) c = dos::read_char(source.list_file);
    if (c < 0) return nullptr;
    int length = 0;
    bool too_long = false;
    for (; c >= 0 && !is_white(c) && !dos::interrupted(); c = dos::read_char(source.list_file)) {
      if (length < source.token_size - 1)
        source.token[length++] = static_cast<char>(c);
      else
        too_long = true;
    }
    if (dos::interrupted()) return nullptr;
    source.token[length] = '\0';
    if (!too_long) return source.token;
    say("FILE NAME TOO LONG: ", source.token);
  }
}

} // namespace

int split_file_spec(const char *spec) {
  const char *name = dos::layer::last_component(spec);

  // The walk refuses FileSpecs longer than the path buffer before they get here.
  std::size_t directory_length = static_cast<std::size_t>(name - spec);
  std::memcpy(path_buffer, spec, directory_length);
  path_buffer[directory_length] = '\0';

  int result = 0;
  int count = 0;
  for (; name[count] != '\0'; ++count) {
    if (count < name_part_size - 1) name_part[count] = name[count];
    if (std::strchr(forbidden, name[count]) != nullptr) result = -1;
  }
  name_part[count < name_part_size - 1 ? count : name_part_size - 1] = '\0';
  if (count > max_name_part) result = -1;
  return result;
}

dos::Handle open_list_file(const char *name) {
  dos::Handle file = dos::open_list_read(name);
  if (file == dos::no_handle) {
    say("CAN'T OPEN INPUT FILE: ", name);
    dos::finish(exit_status::value());
  }
  return file;
}

const char *next_file_spec(SpecSource &source) {
  if (source.list_file != dos::no_handle) return next_token(source);
  if (source.position >= source.count) return nullptr;
  return source.args[source.position++];
}

void walk_file_specs(SpecSource &source, FoundFilesStep step) {
  walk_file_specs(
      source,
      [](dos::FindResult &found, void *context) {
        reinterpret_cast<FoundFilesStep>(context)(found);
      },
      reinterpret_cast<void *>(step));
}

void walk_file_specs(SpecSource &source, FoundFilesStepWith step, void *context) {
  for (bool first = true; const char *spec = next_file_spec(source); first = false) {
    if (first && !dos::files_to_spare(source.files_at_once)) {
      say("TOO MANY OPEN FILES", "");
      dos::finish(exit_status::value());
    }
    if (std::strlen(spec) > static_cast<std::size_t>(dos::max_path)) {
      say("PATH TOO LONG: ", spec);
      continue;
    }
    if (split_file_spec(spec) != 0) {
      say("INVALID FILE NAME: ", name_part);
      continue;
    }
    // A folder that cannot be locked is worked on all the same, unless an
    // interrupt cut the wait short: that ends the walk. One whose lock
    // another process kept is left alone, so that two runs never mix.
    const dos::FolderLock lock =
        source.lock_folders ? dos::lock_folder(spec) : dos::FolderLock::taken;
    if (lock == dos::FolderLock::busy) {
      say(source.folder_in_use, spec);
      continue;
    }
    if (lock == dos::FolderLock::unavailable && dos::interrupted()) return;
    dos::FindResult found;
    dos::memory_ran_out(); // a shortage before this search is not its own
    if (dos::find_first(spec, dos::attr_files, found))
      step(found, context);
    else if (dos::memory_ran_out())
      say("NOT ENOUGH MEMORY", "");
    else
      say("NO FILES MATCH ", spec);
    dos::unlock_folder();
  }
}

bool full_path_fits(int directory_length, const char *name) {
  return static_cast<std::size_t>(directory_length) + std::strlen(name) <=
         static_cast<std::size_t>(dos::max_path);
}

bool build_full_path(int directory_length, const char *name) {
  std::size_t length = std::strlen(name);
  if (!full_path_fits(directory_length, name)) {
    path_buffer[directory_length] = '\0';
    dos::out_text("PATH TOO LONG: ");
    dos::out_shown(path_buffer, std::strlen(path_buffer));
    say("", name);
    return false;
  }
  std::memcpy(path_buffer + directory_length, name, length + 1);
  return true;
}

} // namespace walk
