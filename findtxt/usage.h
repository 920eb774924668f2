// findtxt's banner and help.
#pragma once

namespace findtxt {

// The banner that every run writes first. Its first line end closes the
// bottom screen line that holds the space the run puts there.
constexpr char banner[] = "\n"
                          "FINDTXT - search text files for wildcard patterns V1.0\n"
                          "Free software; no warranty.\n"
                          "\n";

// Writes the help: the banner, the command line, the options, the exit
// statuses, two examples and where the manual is.
void write_usage();

} // namespace findtxt
