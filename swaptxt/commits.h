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

// Begins the commit of a file's new text, which has occurrences replaced.
// Its outcome is written when the commit ends: the occurrences line once the
// text and its name are durable, or "CAN'T WRITE NEW FILE" with the original
// put back. False (the handle then closed and the file as it was) when the
// commit failed at once.
bool commit_later(dos::Handle output, std::uint64_t occurrences);

// Ends the commits whose files are durable by now; with wait, every one.
void end_commits(bool wait);

// Writes the message of a failed rewrite, and the message that the original
// could not be put back, unless restored.
void report_failure(const char *message, bool restored);

} // namespace swaptxt
