// New files committed while later files are rewritten, and standard output
// in the run's order: while a file's commit is under way, what the run writes
// after that file's lines waits in a buffer, and is written once the file's
// outcome ("number of occurrences" or its failure message) has been.
#pragma once

#include "common/dos.h"

#include <cstddef>
#include <cstdint>

namespace swaptxt {

// Standard output, in the run's order.
void say(const char *text, std::size_t length);
void say(const char *text);

// Begins the commit of the new file of full_path, whose backup is backup and
// which has occurrences replaced. Its outcome is written when the commit
// ends: the occurrences line once the file is durable under its name, or
// "CAN'T WRITE NEW FILE" and the original put back. False (the handle then
// closed and nothing under full_path) when the commit failed at once.
bool commit_later(dos::Handle output, const char *full_path, const char *backup,
                  std::uint64_t occurrences);

// Ends the commits whose files are durable by now; with wait, every one.
void end_commits(bool wait);

} // namespace swaptxt
