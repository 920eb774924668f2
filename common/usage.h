// The help that both programs give: asked for by "/?" among the options, or
// by "--help" or "--version" as the only argument.
#pragma once

namespace usage {

// A program's help. The examples and the manual's place are written for the
// shell of the host (dos::user_shell).
struct Text {
  const char *banner;     // with its line ends, as a run writes it
  const char *body;       // the command line, the options and the statuses
  const char *posix_tail; // the examples and the manual for a POSIX shell
  const char *cmd_tail;   // the same for cmd.exe
};

// Whether the arguments (without the program's own name) ask for the help.
// "/?" counts only among the options, which end at the first argument that
// does not begin with "/"; "--help" and "--version" only alone, so that
// "findtxt --help *.TXT" still searches for "--help".
bool asked_for(int count, char **args);

// Writes the help to standard output.
void write(const Text &text);

} // namespace usage
