// swaptxt's command line, name gathering and backups.
#pragma once

#include "common/dos.h"

namespace swaptxt {

constexpr int string_size = 81; // 80 characters and a terminator

// Made while the options and the two strings are read; unchanged afterwards.
struct Settings {
  bool case_insensitive = false;
  bool query_mode = false;
  dos::Handle list_file = dos::no_handle;
  char search_string[string_size] = {};
  int match_length = 0;
  char replacement_string[string_size] = {};
};
extern Settings settings;

extern char backup_name[dos::max_path + 1];

// Copies at most 80 characters of text into field; the match length of the
// copied text ("\?" counts as one).
int copy_limited(const char *text, char *field);
// The backup name of the full path whose directory part is directory_length
// characters long and whose found name is name.
bool make_backup_name(int directory_length, const char *name);

// One run over the arguments (without the program's own name).
void run(int count, char **args);

} // namespace swaptxt
