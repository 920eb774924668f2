// Commits under way and the output that waits for them.
#include "swaptxt/commits.h"

#include "common/exit_status.h"
#include "common/text_ring.h"
#include "swaptxt/rewrite.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace swaptxt {
namespace {

// A file whose commit is under way, and where its own lines end in the
// waiting output. Its two paths are kept in paths.
struct Pending {
  std::size_t full_path, backup;
  std::size_t paths_end;
  std::uint64_t occurrences;
  std::size_t text_end;
};

// The commits under way, oldest first, and the output written after the
// oldest one's lines began: [written, used) of waiting.
struct Commits {
  Pending pending[dos::max_commits];
  int first = 0;
  int count = 0;
  dos::TextRing<256 * 1024> paths;
  char waiting[1024 * 1024];
  std::size_t written = 0;
  std::size_t used = 0;
};
Commits commits;

// Writes the waiting output up to end.
void write_waiting(std::size_t end) {
  dos::out_write(commits.waiting + commits.written, end - commits.written);
  commits.written = end;
}

// Writes the outcome of the oldest commit, which ended as ended, after its
// lines.
void write_outcome(dos::Commit ended) {
  const Pending &file = commits.pending[commits.first];
  commits.first = (commits.first + 1) % dos::max_commits;
  --commits.count;
  write_waiting(file.text_end);
  if (ended != dos::Commit::done) {
    dos::out_text("CAN'T WRITE NEW FILE\n");
    exit_status::note_error();
    if (!put_back(dos::text_at(commits.paths, file.backup),
                  dos::text_at(commits.paths, file.full_path)))
      dos::out_text("CAN'T RESTORE FILE FROM BACKUP\n");
  } else if (file.occurrences != 0) {
    dos::out_format("number of occurrences: %" PRIu64 "\n\n", file.occurrences);
  }
  dos::drop_text(commits.paths, file.paths_end);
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

bool commit_later(dos::Handle output, const char *full_path, const char *backup,
                  std::uint64_t occurrences) {
  std::size_t lengths[] = {std::strlen(full_path), std::strlen(backup)};
  // The oldest commits end first where there is no room for this one.
  while (commits.count > 0 && (commits.count == dos::max_commits || !dos::commit_room(output) ||
                               !dos::text_room(commits.paths, lengths, 2)))
    write_outcome(dos::end_commit(true));
  if (!dos::begin_commit(output)) return false;
  Pending &file = commits.pending[(commits.first + commits.count) % dos::max_commits];
  file.full_path = dos::keep_text(commits.paths, full_path);
  file.backup = dos::keep_text(commits.paths, backup);
  file.paths_end = commits.paths.head;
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
