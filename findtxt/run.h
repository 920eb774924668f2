// findtxt's command line and run: the settings, the option parsers and the
// found-files step.
#pragma once

#include "common/dos.h"

namespace findtxt {

enum class MatchMode { Any = 1, All = 2, NoneOf = 3, SomeNotAll = 4 };
enum class PauseMode { None = 0, Screen = 1, Wait = 2 };

// Made while the options are read; unchanged afterwards.
struct Settings {
  bool case_insensitive = true;
  MatchMode match_mode = MatchMode::Any;
  PauseMode pause_mode = PauseMode::None;
  unsigned before_count = 0;
  unsigned after_count = 0;
  unsigned ring_size = 0; // 0, or 21 after "/W"
  dos::Handle output_list = dos::no_handle;
  dos::Handle list_file = dos::no_handle;
};
extern Settings settings;

void parse_match_mode(const char *value);
void parse_pause_mode(const char *value);
void parse_window(const char *value);
// Opens the output list; writes "CAN'T OPEN OUTPUT FILE: %s\n" and ends the
// run when it cannot.
void open_output_list(const char *value);

// One run over the arguments (without the program's own name).
void run(int count, char **args);

} // namespace findtxt
