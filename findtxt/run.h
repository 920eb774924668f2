// findtxt's command line and run: the option parsers and the found-files
// step.
#pragma once

#include "findtxt/settings.h"

namespace findtxt {

void parse_match_mode(Settings &settings, const char *value);
void parse_pause_mode(Settings &settings, const char *value);
void parse_window(Settings &settings, const char *value);
// Opens the output list; writes "CAN'T OPEN OUTPUT FILE: %s\n" and ends the
// run when it cannot.
void open_output_list(Settings &settings, const char *value);
// After a failed write to the output list, or a failed close: writes the
// message of its failed open, after the output so far, and ends the run.
[[noreturn]] void output_list_failed();

// The number of workers that search files: one for each processor the
// process may run on, at most max_workers.
int worker_count();

// One run over the arguments (without the program's own name); its exit
// status.
int run(int count, char **args);

} // namespace findtxt
