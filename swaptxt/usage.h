// swaptxt's banner and help.
#pragma once

namespace swaptxt {

// The banner that every run writes first.
constexpr char banner[] = "SWAPTXT - replace a string in text files V1.0\n"
                          "Free software; no warranty.\n"
                          "\n";

// Writes the help: the banner, the command line, the options, the exit
// statuses, two examples and where the manual is.
void write_usage();

} // namespace swaptxt
