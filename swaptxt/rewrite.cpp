// Line rewriting and confirmation: every line of the backup copied into the
// new file, each occurrence of the search string replaced, on request only
// after the user confirmed it.
#include "swaptxt/rewrite.h"

#include "common/byte_scan.h"
#include "common/exit_status.h"
#include "common/letters.h"
#include "common/tuning.h"
#include "swaptxt/commits.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace swaptxt {

char line_buffer[line_size];

namespace {

constexpr std::size_t answer_size = 16;

// The two files of one rewrite and its counters, of 64 bits: no backup holds
// more lines, so they never wrap.
struct Rewriting {
  dos::Handle input = dos::no_handle;
  dos::Handle output = dos::no_handle;
  std::uint64_t line_number = 0;
  std::uint64_t occurrences = 0;
};
Rewriting rewriting;

// The backup's text as read ahead of its lines, in blocks: [start, end) of
// text is not taken yet, and ended tells that nothing follows it.
constexpr int text_size = text_block_size;
struct BackupText {
  char text[text_size];
  int start = 0;
  int end = 0;
  bool ended = false;
};
BackupText backup_text;

char changed_line[changed_size];

// Whether the search string matches line[at...] within length characters.
bool matches_at(const char *line, int length, int at) {
  const char *element = settings.search_string;
  for (; *element != '\0'; ++at) {
    if (at >= length) return false;
    char c = line[at];
    if (element[0] == '\\' && element[1] == '?') {
      if (c != '?') return false;
      element += 2;
      continue;
    }
    if (*element != '?') {
      char wanted = *element;
      if (settings.case_insensitive) {
        wanted = dos::upper(wanted);
        c = dos::upper(c);
      }
      if (c != wanted) return false;
    }
    ++element;
  }
  return true;
}

// Says length bytes of a line: a terminal is shown its control characters
// rather than made to act on them.
void say_line(const char *line, int length) {
  char shown[2 * 64];
  for (int at = 0; at < length; at += 64) {
    const std::size_t n = static_cast<std::size_t>(std::min(64, length - at));
    say(shown, dos::shown_text(line + at, n, shown));
  }
}

// Appends length bytes of text to changed at used, within changed_limit.
void append(char *changed, int &used, const char *text, int length) {
  if (length > changed_limit - used) length = changed_limit - used;
  std::memcpy(changed + used, text, static_cast<std::size_t>(length));
  used += length;
}

// Reads the next line of the backup into the line buffer: at most
// line_limit characters, up to and including its LF. Its length, 0 at the
// end of the text, or dos::text_error.
int read_line() {
  BackupText &in = backup_text;
  for (;;) {
    int held = in.end - in.start;
    int most = std::min(held, line_limit);
    int length = dos::first_of(in.text + in.start, most, '\n', '\n');
    if (length < most || held >= line_limit || in.ended) {
      if (length < most) ++length;
      std::memcpy(line_buffer, in.text + in.start, static_cast<std::size_t>(length));
      line_buffer[length] = '\0';
      in.start += length;
      return length;
    }
    // The start of a line is moved to the front, and more text read after it.
    std::memmove(in.text, in.text + in.start, static_cast<std::size_t>(held));
    in.start = 0;
    in.end = held;
    int count = dos::read_text(rewriting.input, in.text + held, text_size - held);
    if (count == dos::text_error) return dos::text_error;
    in.ended = count == 0;
    in.end += count;
  }
}

bool write_out(const char *text, int length) {
  return dos::write_text(rewriting.output, text, static_cast<std::size_t>(length));
}

enum class Answer { Yes, No, Interrupted };

// Asks whether the change shown is to be made.
Answer ask_for_change() {
  // Questions come only in query mode, where no commit is left under way.
  dos::out_text("DO YOU WANT TO MAKE THE CHANGE PERMANENT (Y/N)? ");
  if (dos::interrupted()) {
    dos::out_text("\n"); // the message goes on a line of its own
    return Answer::Interrupted;
  }
  dos::take_waiting_key(); // a key typed before the question is discarded
  char answer[answer_size];
  // The answer ends with a line end on standard output, also when the read
  // is cut short by the end of input or an interrupt.
  bool answered = dos::read_input_line(answer, sizeof answer);
  if (dos::interrupted()) return Answer::Interrupted;
  return answered && dos::upper(answer[0]) == 'Y' ? Answer::Yes : Answer::No;
}

// Shows the line with every occurrence replaced and writes the changed line,
// or in query mode the line the user chose. Failed means a write failed.
Rewrite rewrite_line(const char *line, int length, int match) {
  int changed_length = build_changed_line(line, length, match, changed_line);
  say("    ");
  say_line(changed_line, changed_length);
  bool change = true;
  if (settings.query_mode) {
    Answer answer = ask_for_change();
    if (answer == Answer::Interrupted) return Rewrite::Interrupted;
    change = answer == Answer::Yes;
  }
  if (change) exit_status::note_result();
  bool written = change ? write_out(changed_line, changed_length) : write_out(line, length);
  return written ? Rewrite::Done : Rewrite::Failed;
}

// Discards the new file, has the original put back under full_path, and
// reports what went wrong.
Rewrite give_up(const char *full_path, const char *message, Rewrite outcome) {
  if (rewriting.output != dos::no_handle) dos::abandon_file(rewriting.output);
  if (rewriting.input != dos::no_handle) dos::close_file(rewriting.input);
  rewriting.output = dos::no_handle;
  rewriting.input = dos::no_handle;
  report_failure(message, dos::put_back(backup_name, full_path));
  return outcome;
}

// Commits the new file: its commit goes on while the run does, and its
// outcome is written when it ends; in query mode, where the files are
// handled one after the other, at once.
Rewrite commit_new_file(const char *full_path) {
  dos::Handle output = rewriting.output;
  rewriting.output = dos::no_handle;
  if (!commit_later(output, rewriting.occurrences))
    return give_up(full_path, "CAN'T WRITE NEW FILE\n", Rewrite::Failed);
  if (settings.query_mode) end_commits(true);
  return Rewrite::Done;
}

// Copies every line of the backup into the new file, rewriting those that
// match. Done, or the message of what went wrong in *message.
Rewrite copy_lines(const char **message) {
  for (;;) {
    int length = read_line();
    if (length == dos::text_error) {
      *message = "CAN'T READ BACKUP FILE\n";
      return Rewrite::Failed;
    }
    if (length == 0) return Rewrite::Done;
    ++rewriting.line_number;
    Rewrite step = Rewrite::Done;
    int match = match_literal(line_buffer, length, 0);
    if (match < 0) {
      if (!write_out(line_buffer, length)) step = Rewrite::Failed;
    } else {
      char number[32];
      int shown = std::snprintf(number, sizeof number, "[%" PRIu64 "] ", rewriting.line_number);
      say(number, static_cast<std::size_t>(shown));
      say_line(line_buffer, length);
      step = rewrite_line(line_buffer, length, match);
      ++rewriting.occurrences;
    }
    if (step == Rewrite::Failed) *message = "CAN'T WRITE NEW FILE\n";
    if (step == Rewrite::Done && dos::interrupted()) step = Rewrite::Interrupted;
    if (step == Rewrite::Interrupted) *message = "INTERRUPTED\n";
    if (step != Rewrite::Done) return step;
  }
}

} // namespace

int match_literal(const char *line, int length, int start) {
  const char *search = settings.search_string;
  if (search[0] == '?') {
    for (int at = start; at < length; ++at)
      if (matches_at(line, length, at)) return at;
    return -1;
  }
  // A match begins only where its first character stands, in either case,
  // followed by its second where that is no wildcard.
  bool escaped = search[0] == '\\' && search[1] == '?';
  const char *second = search + (escaped ? 2 : 1);
  char first = escaped ? '?' : search[0];
  char next = second[0] == '\\' && second[1] == '?' ? '?' : second[0];
  bool pair = next != '\0' && second[0] != '?';
  bool fold = settings.case_insensitive;
  char big = fold ? dos::upper(first) : first, small = fold ? dos::lower(first) : first;
  char next_big = fold ? dos::upper(next) : next, next_small = fold ? dos::lower(next) : next;
  for (int at = start; at < length; ++at) {
    at += pair ? dos::first_pair(line + at, length - at, big, small, next_big, next_small)
               : dos::first_of(line + at, length - at, big, small);
    if (at == length) return -1;
    if (matches_at(line, length, at)) return at;
  }
  return -1;
}

int build_changed_line(const char *line, int length, int match, char *changed) {
  int replacement_length = static_cast<int>(std::strlen(settings.replacement_string));
  int used = 0;
  int scan = 0;
  // Every match is searched in the line as read, never in the replacement.
  while (match >= 0) {
    append(changed, used, line + scan, match - scan);
    append(changed, used, settings.replacement_string, replacement_length);
    scan = match + settings.match_length;
    match = match_literal(line, length, scan);
  }
  append(changed, used, line + scan, length - scan);
  changed[used] = '\0';
  return used;
}

Rewrite rewrite_file(const char *full_path, dos::Handle original) {
  rewriting = Rewriting{};
  backup_text.start = backup_text.end = 0;
  backup_text.ended = false;
  rewriting.input = original;
  rewriting.output = dos::create_rewrite(original, full_path, backup_name);
  if (rewriting.output == dos::no_handle)
    return give_up(full_path, "CAN'T CREATE NEW FILE\n", Rewrite::Failed);

  const char *message = "";
  Rewrite outcome = copy_lines(&message);
  if (outcome != Rewrite::Done) return give_up(full_path, message, outcome);

  dos::close_file(rewriting.input);
  rewriting.input = dos::no_handle;
  if (!write_out("\x1a", 1)) return give_up(full_path, "CAN'T WRITE NEW FILE\n", Rewrite::Failed);
  return commit_new_file(full_path);
}

} // namespace swaptxt
