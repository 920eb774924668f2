// swaptxt's command line, name gathering and backups: every file a FileSpec
// matches is renamed to its backup and written anew from it.
#include "swaptxt/run.h"

#include "common/exit_status.h"
#include "common/file_walk.h"
#include "common/letters.h"
#include "common/usage.h"
#include "swaptxt/commits.h"
#include "swaptxt/rewrite.h"
#include "swaptxt/usage.h"

#include <cstring>

namespace swaptxt {

Settings settings;
char backup_name[dos::max_path + 1];

namespace {

// The names one FileSpec matches: its first node and the node in hand.
struct NameList {
  NameNode *first = nullptr;
  NameNode *in_hand = nullptr;
};
NameList names;

void close_list_file() {
  if (settings.list_file != dos::no_handle) dos::close_file(settings.list_file);
  settings.list_file = dos::no_handle;
}

void read_options(int count, char **args, int &position) {
  for (; position < count && args[position][0] == '/'; ++position) {
    const char *option = args[position];
    switch (dos::upper(option[1])) {
    case 'C': settings.case_insensitive = true; break;
    case 'Q': settings.query_mode = true; break;
    case 'I':
      close_list_file();
      settings.list_file = walk::open_list_file(option + 2);
      break;
    default: break;
    }
  }
}

// A new node holding the found name, or null when no memory is left.
NameNode *new_node(const dos::FindResult &found) {
  auto *node = static_cast<NameNode *>(dos::allocate(sizeof(NameNode)));
  if (node == nullptr) return nullptr;
  std::strncpy(node->name, found.name, sizeof node->name - 1);
  node->name[sizeof node->name - 1] = '\0';
  node->link = nullptr;
  return node;
}

// Releases the nodes from the first on.
void release_names() {
  while (names.first != nullptr) {
    NameNode *next = names.first->link;
    dos::release(names.first);
    names.first = next;
  }
  names.in_hand = nullptr;
}

// Gathers every name the FileSpec matches, the first already in found, before
// any of its files is changed. False when a node could not be allocated.
bool gather_names(dos::FindResult &found) {
  names.first = new_node(found);
  names.in_hand = names.first;
  if (names.first == nullptr) return false;
  while (dos::find_next(found)) {
    NameNode *node = new_node(found);
    if (node == nullptr) return false;
    names.in_hand->link = node;
    names.in_hand = node;
  }
  return true;
}

// Ends the run after an interrupt: the message when no file step gave it.
[[noreturn]] void end_after_interrupt(bool reported) {
  if (!reported) say("INTERRUPTED\n");
  end_commits(true);
  release_names();
  close_list_file();
  dos::finish(1);
}

// Whether the backup name may be taken for the file in hand: not when it is
// the file's own name, nor when it holds a backup made earlier in this run,
// whose contents from before the run must not be lost. A backup left by an
// earlier run is deleted; one that cannot be deleted makes the rename fail.
bool take_backup_name(int directory_length, const char *name) {
  if (std::strcmp(backup_name + directory_length, name) == 0) return false;
  dos::Holder holder = dos::holder_of(backup_name);
  if (holder == dos::Holder::renamed_here) return false;
  if (holder == dos::Holder::nothing) return true;
  dos::Handle old = dos::open_read(backup_name);
  if (old == dos::no_handle) return true;
  dos::close_file(old);
  dos::delete_file(backup_name);
  return true;
}

// Renames one gathered file to its backup and writes it anew.
void handle_file(int directory_length, const char *name) {
  if (dos::interrupted()) end_after_interrupt(false);
  end_commits(false);
  // The walk writes its message at once.
  if (!walk::full_path_fits(directory_length, name)) end_commits(true);
  if (!walk::build_full_path(directory_length, name)) return;
  bool usable =
      make_backup_name(directory_length, name) && take_backup_name(directory_length, name);
  // In pieces: a full path may be longer than a formatted line holds.
  say("***** file name = ");
  say(walk::path_buffer);
  say("\n");
  // The file is opened once: that is the file backed up, read and replaced.
  dos::Handle original = usable ? dos::open_text_read(walk::path_buffer) : dos::no_handle;
  if (original == dos::no_handle ||
      dos::make_backup(original, walk::path_buffer, backup_name) == dos::Backup::failed) {
    if (original != dos::no_handle) dos::close_file(original);
    say("CAN'T CREATE BACKUP FILE\n");
    exit_status::note_error();
    return;
  }
  if (rewrite_file(walk::path_buffer, original) == Rewrite::Interrupted) end_after_interrupt(true);
}

void handle_found_files(dos::FindResult &found) {
  if (!gather_names(found)) {
    dos::out_text("NOT ENOUGH MEMORY\n");
    exit_status::note_error();
    release_names();
    return;
  }
  int directory_length = static_cast<int>(std::strlen(walk::path_buffer));
  for (names.in_hand = names.first; names.in_hand != nullptr;) {
    handle_file(directory_length, names.in_hand->name);
    NameNode *done = names.in_hand;
    names.in_hand = done->link;
    names.first = names.in_hand;
    dos::release(done);
  }
  // The FileSpec's last file step ends with its commit.
  end_commits(true);
}

} // namespace

int copy_limited(const char *text, char (&field)[string_size]) {
  int count = 0;
  while (count < string_size - 1 && text[count] != '\0') {
    field[count] = text[count];
    ++count;
  }
  field[count] = '\0';
  int length = count;
  for (int i = 0; i + 1 < count; ++i)
    if (field[i] == '\\' && field[i + 1] == '?') --length;
  return length;
}

bool make_backup_name(int directory_length, const char *name) {
  std::size_t base = std::strcspn(name, ".");
  std::size_t length = static_cast<std::size_t>(directory_length) + base + 4;
  if (length > static_cast<std::size_t>(dos::max_path)) return false;
  std::memcpy(backup_name, walk::path_buffer, static_cast<std::size_t>(directory_length));
  std::memcpy(backup_name + directory_length, name, base);
  std::memcpy(backup_name + directory_length + base, ".BAK", 5);
  return true;
}

int run(int count, char **args) {
  dos::start(true);
  exit_status::start_run();
  if (usage::asked_for(count, args)) {
    write_usage();
    return exit_status::result;
  }
  dos::out_text(banner);
  settings = Settings{};

  int position = 0;
  read_options(count, args, position);
  settings.match_length =
      copy_limited(position < count ? args[position] : "", settings.search_string);
  copy_limited(position + 1 < count ? args[position + 1] : "", settings.replacement_string);
  position += 2;

  bool file_specs_given = settings.list_file != dos::no_handle || position < count;
  if (settings.match_length == 0 && file_specs_given) {
    // An empty search string would match everywhere without ever moving on.
    dos::out_text("EMPTY SEARCH STRING\n");
    exit_status::note_error();
  } else {
    // A second run over the same folder waits, so that two runs at once give
    // what they give one after the other.
    walk::SpecSource source{args, count, position, settings.list_file, line_buffer, line_size};
    source.lock_folders = true;
    source.files_at_once = 3; // the lock, the original and its new text
    source.folder_in_use = "FOLDER IN USE: ";
    walk::walk_file_specs(source, handle_found_files);
  }
  if (dos::interrupted()) end_after_interrupt(false);
  close_list_file();
  return exit_status::value();
}

} // namespace swaptxt
