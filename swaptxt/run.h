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

// The backup name of the file in hand.
extern char backup_name[dos::max_path + 1];

// One found name of a FileSpec, in the order the directory search gave them.
struct NameNode {
  char name[16];
  NameNode *link;
};

// Copies at most 80 characters of text into field; the match length of the
// copied text ("\?" counts as one).
int copy_limited(const char *text, char (&field)[string_size]);

// Puts the first directory_length characters of the path buffer, name up to
// its first dot, and ".BAK" into backup_name. False when that would not fit.
bool make_backup_name(int directory_length, const char *name);

// One run over the arguments (without the program's own name); its exit
// status.
int run(int count, char **args);

} // namespace swaptxt
