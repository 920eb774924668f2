// Commits under way and the output that waits for them.
#include "swaptxt/commits.h"

#include "common/exit_status.h"
#include "common/tuning.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace swaptxt {
namespace {

// A file whose commit is under way, and where its own lines end in the
// waiting output.
struct Pending {
  std::uint64_t occurrences;
  std::size_t text_end;
};

// The commits under way, oldest first, and the output written after the
// oldest one's lines began: [written, used) of waiting.
struct Commits {
  Pending pending[dos::max_commits];
  int first = 0;
  int count = 0;
  char waiting[waiting_output_size];
  std::size_t written = 0;
  std::size_t used = 0;
};
Commits commits;

// Writes the waiting output up to end.
void write_waiting(std::size_t end) {
  dos::out_write(commits.waiting + commits.written, end - commits.written);
  commits.written = end;
}

// Writes the message of a failed rewrite with write, and the message that
// the original could not be put back, unless restored.
void tell_failure(void (*write)(const char *), const char *message, bool restored) {
  write(message);
  exit_status::note_error();
  if (!restored) write("CAN'T RESTORE FILE FROM BACKUP\n");
}

// Writes the outcome of the oldest commit, which ended as ended, after its
// lines.
void write_outcome(dos::Commit ended) {
  const Pending &file = commits.pending[commits.first];
  commits.first = (commits.first + 1) % dos::max_commits;
  --commits.count;
  write_waiting(file.text_end);
  if (ended != dos::Commit::done) {
    tell_failure(dos::out_text, "CAN'T WRITE NEW FILE\n", ended != dos::Commit::failed_in_backup);
  } else if (file.occurrences != 0) {
    dos::out_format("number of occurrences: %" PRIu64 "\n\n", file.occurrences);
  }
  if (commits.count == 0) {
    write_waiting(commits.used);
    commits.written = commits.used = 0;
  }
}

} // namespace

void say(const char *text, std::size_t length) {
  if (commits.count == 0) {
    dos::out_write(text, length);
    return;
  }
  if (length > sizeof commits.waiting - commits.used) {
    end_commits(true);
    dos::out_write(text, length);
    return;
  }
  std::memcpy(commits.waiting + commits.used, text, length);
  commits.used += length;
}

void say(const char *text) {
  say(text, std::strlen(text));
}

void report_failure(const char *message, bool restored) {
  tell_failure(say, message, restored);
}

bool commit_later(dos::Handle output, std::uint64_t occurrences) {
  // The oldest commits end first where there is no room for this one.
  while (commits.count > 0 && (commits.count == dos::max_commits || !dos::commit_room(output)))
    write_outcome(dos::end_commit(true));
  if (!dos::begin_commit(output)) return false;
  Pending &file = commits.pending[(commits.first + commits.count) % dos::max_commits];
  file.occurrences = occurrences;
  file.text_end = commits.used;
  ++commits.count;
  return true;
}

void end_commits(bool wait) {
  while (commits.count > 0) {
    dos::Commit ended = dos::end_commit(wait);
    if (ended == dos::Commit::pending) return;
    write_outcome(ended);
  }
}

} // namespace swaptxt
