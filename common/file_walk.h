// The file walk shared by both programs: FileSpecs from the command line or a
// list file, split, checked and searched; the tool's found-files step handles
// the files of each FileSpec that matches.
#pragma once

#include "common/dos.h"

namespace walk {

constexpr int name_part_size = 60;

// The directory part of the current FileSpec and, for each found file, the
// full path: the directory part followed by the found name.
extern char path_buffer[dos::max_path + 1];
extern char name_part[name_part_size];

// Splits a FileSpec into the directory part (in path_buffer) and the name
// part (in name_part): 0 when the name part is valid, -1 when it is not.
int split_file_spec(const char *spec);

// Opens the list file named by the value of "/I". When it cannot be opened it
// writes "CAN'T OPEN INPUT FILE: %s\n" and ends the run.
dos::Handle open_list_file(const char *name);

// Where the FileSpecs come from: the list file when one is open, else the
// command-line arguments from position on. A FileSpec read from the list file
// is stored in the tool's token buffer.
struct SpecSource {
  char **args;
  int count;
  int position;
  dos::Handle list_file;
  char *token;
  int token_size;
  // Whether each FileSpec's folder is locked (dos::lock_folder) from before
  // its names are gathered until its found-files step ends. An interrupt
  // while waiting for a lock ends the walk.
  bool lock_folders = false;
  // The message for a folder whose lock another process kept for all of the
  // wait: the FileSpec follows it, and the walk goes on with the next one.
  const char *folder_in_use = "";
  // How many files the found-files step holds open at once, the folder's
  // lock among them. Where the process's limit on open files leaves fewer,
  // every listing or open would fail, and the walk ends at once with
  // "TOO MANY OPEN FILES" rather than report each FileSpec as matching
  // nothing.
  int files_at_once = 2;
};

// The next FileSpec, or null when they are used up.
const char *next_file_spec(SpecSource &source);

// The tool's found-files step: the directory part is in path_buffer and found
// holds the first found file.
using FoundFilesStep = void (*)(dos::FindResult &found);
// The same with the context given to walk_file_specs.
using FoundFilesStepWith = void (*)(dos::FindResult &found, void *context);

// Walks every FileSpec of source, reporting invalid ones and those that match
// nothing, and runs step for the others.
void walk_file_specs(SpecSource &source, FoundFilesStep step);
void walk_file_specs(SpecSource &source, FoundFilesStepWith step, void *context);

// Whether name fits into path_buffer after the directory part's
// directory_length characters.
bool full_path_fits(int directory_length, const char *name);
// Writes name into path_buffer after the directory part's directory_length
// characters. False (with a message) when the full path would not fit.
bool build_full_path(int directory_length, const char *name);

} // namespace walk
