// swaptxt's line rewriting over arbitrary search strings, replacements and
// backups, against a simple reference built from the rules: the first match
// and the changed line of every line equal the reference's and fit the
// changed-line buffer; a line without a match comes back unchanged; the new
// file that rewrite_file writes through the real services layer, and what
// it shows on (recorded) standard output, equal the reference's, also with
// the answers of query mode.
//
// Input: a flags byte (bit 0: case_insensitive, bit 1: query mode), the
// search string up to a zero byte, the replacement up to a zero byte, a byte
// of answers (bit i: the ith question is answered "Y"; they repeat), then the
// backup's bytes.
#include "fuzz/fuzz_support.h"
#include "swaptxt/commits.h"
#include "swaptxt/rewrite.h"
#include "swaptxt/run.h"
#include "tests/fakes/fake_console.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const char *const question = "DO YOU WANT TO MAKE THE CHANGE PERMANENT (Y/N)? ";

// The search string as elements: a literal character, or -1 for any one.
std::vector<int> elements_of(const std::string &search) {
  std::vector<int> elements;
  for (std::size_t i = 0; i < search.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(search[i]);
    if (c == '\\' && i + 1 < search.size() && search[i + 1] == '?') {
      elements.push_back('?');
      ++i;
    } else {
      elements.push_back(c == '?' ? -1 : c);
    }
  }
  return elements;
}

int fold(int c, bool on) {
  return on && c >= 'a' && c <= 'z' ? c - 32 : c;
}

int reference_match(const std::string &line, std::size_t from, const std::vector<int> &search,
                    bool case_insensitive) {
  for (std::size_t start = from; start < line.size(); ++start) {
    if (start + search.size() > line.size()) return -1;
    std::size_t k = 0;
    for (; k < search.size(); ++k) {
      int c = static_cast<unsigned char>(line[start + k]);
      if (search[k] >= 0 && fold(search[k], case_insensitive) != fold(c, case_insensitive)) break;
    }
    if (k == search.size()) return static_cast<int>(start);
  }
  return -1;
}

struct Strings {
  std::vector<int> search;
  std::string replacement;
  bool case_insensitive;
};

std::string reference_changed(const std::string &line, const Strings &s) {
  std::string changed;
  std::size_t scan = 0;
  for (int m = reference_match(line, 0, s.search, s.case_insensitive); m >= 0;
       m = reference_match(line, scan, s.search, s.case_insensitive)) {
    changed += line.substr(scan, static_cast<std::size_t>(m) - scan) + s.replacement;
    scan = static_cast<std::size_t>(m) + s.search.size();
  }
  return changed + line.substr(scan);
}

// The pieces the backup is read in: the text (CR LF as LF, a Ctrl-Z ends
// it) cut after every LF and after every 80 characters.
std::vector<std::string> pieces_of(const std::string &backup) {
  std::vector<std::string> pieces;
  std::string piece;
  for (std::size_t i = 0; i < backup.size() && backup[i] != '\x1a'; ++i) {
    char c = backup[i];
    if (c == '\r' && i + 1 < backup.size() && backup[i + 1] == '\n') continue;
    piece += c;
    if (c == '\n' || piece.size() == 80) {
      pieces.push_back(piece);
      piece.clear();
    }
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

std::string dos_text(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out + '\x1a';
}

std::string read_host_file(const char *name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every line on its own: the first match and the changed line.
void check_lines(const std::vector<std::string> &pieces, const Strings &s) {
  static char changed[swaptxt::changed_size];
  for (const std::string &line : pieces) {
    int length = static_cast<int>(line.size());
    int match = swaptxt::match_literal(line.data(), length, 0);
    int expected = reference_match(line, 0, s.search, s.case_insensitive);
    FUZZ_CHECK(match == expected, "line \"%s\": match %d, reference %d", fuzz::shown(line).c_str(),
               match, expected);
    if (match < 0) continue;
    std::memset(changed, 0x55, sizeof changed);
    int got = swaptxt::build_changed_line(line.data(), length, match, changed);
    std::string reference = reference_changed(line, s);
    FUZZ_CHECK(got >= 0 && got <= swaptxt::changed_limit && changed[got] == '\0',
               "changed line of %d characters", got);
    FUZZ_CHECK(std::string(changed, static_cast<std::size_t>(got)) == reference,
               "line \"%s\": changed \"%s\", reference \"%s\"", fuzz::shown(line).c_str(),
               fuzz::shown(std::string(changed, static_cast<std::size_t>(got))).c_str(),
               fuzz::shown(reference).c_str());
  }
}

// The new file and the report as the rules build them.
void reference_run(const std::vector<std::string> &pieces, const Strings &s, bool query,
                   unsigned answers, std::string &file, std::string &shown) {
  std::string text;
  int occurrences = 0;
  for (std::size_t n = 0; n < pieces.size(); ++n) {
    const std::string &line = pieces[n];
    if (reference_match(line, 0, s.search, s.case_insensitive) < 0) {
      text += line;
      continue;
    }
    std::string changed = reference_changed(line, s);
    shown += "[" + std::to_string(n + 1) + "] " + line + "    " + changed;
    bool yes = true;
    if (query) {
      yes = (answers >> (occurrences % 8) & 1) != 0;
      shown += std::string(question) + (yes ? "Y" : "N") + "\n";
    }
    text += yes ? changed : line;
    ++occurrences;
  }
  if (occurrences != 0) shown += "number of occurrences: " + std::to_string(occurrences) + "\n\n";
  file = dos_text(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static bool entered = (fuzz::enter_scratch_folder("fuzz-rewrite-"), true);
  (void)entered;
  fuzz::Input input{data, size};
  std::uint8_t flags = input.byte();
  std::string search = input.until(0);
  std::string replacement = input.until(0);
  unsigned answers = input.byte();
  std::string backup = input.take(input.size);
  if (search.empty()) return 0; // the run refuses an empty search string

  swaptxt::settings = swaptxt::Settings{};
  swaptxt::settings.case_insensitive = (flags & 1) != 0;
  swaptxt::settings.query_mode = (flags & 2) != 0;
  swaptxt::settings.match_length =
      swaptxt::copy_limited(search.c_str(), swaptxt::settings.search_string);
  swaptxt::copy_limited(replacement.c_str(), swaptxt::settings.replacement_string);
  Strings s{elements_of(search.substr(0, 80)), replacement.substr(0, 80),
            swaptxt::settings.case_insensitive};
  FUZZ_CHECK(swaptxt::settings.match_length == static_cast<int>(s.search.size()),
             "search \"%s\": match length %d, reference %zu", fuzz::shown(search).c_str(),
             swaptxt::settings.match_length, s.search.size());
  std::vector<std::string> pieces = pieces_of(backup);
  check_lines(pieces, s);

  fake::reset();
  for (std::size_t i = 0; i < pieces.size(); ++i)
    fake::console.lines.push_back((answers >> (i % 8) & 1) ? "Y" : "N");
  // A folder for each input: the layer keeps listings of the folders it
  // changed, and no other process may change them behind its back.
  static unsigned long folders = 0;
  const std::string dir = "f" + std::to_string(++folders);
  std::filesystem::create_directory(dir);
  std::ofstream(dir + "/A.BAK", std::ios::binary) << backup;
  std::snprintf(swaptxt::backup_name, sizeof swaptxt::backup_name, "%s\\A.BAK", dir.c_str());
  dos::Handle original = dos::open_text_read(swaptxt::backup_name);
  swaptxt::Rewrite outcome = swaptxt::rewrite_file((dir + "\\A.TXT").c_str(), original);
  swaptxt::end_commits(true);
  FUZZ_CHECK(outcome == swaptxt::Rewrite::Done, "the rewrite failed");
  std::string file, shown;
  reference_run(pieces, s, swaptxt::settings.query_mode, answers, file, shown);
  const std::string written = read_host_file((dir + "/A.TXT").c_str());
  FUZZ_CHECK(written == file, "new file \"%s\", reference \"%s\"", fuzz::shown(written).c_str(),
             fuzz::shown(file).c_str());
  FUZZ_CHECK(read_host_file((dir + "/A.BAK").c_str()) == backup, "the backup changed");
  FUZZ_CHECK(fake::console.out == shown, "shown \"%s\", reference \"%s\"",
             fuzz::shown(fake::console.out).c_str(), fuzz::shown(shown).c_str());
  std::filesystem::remove_all(dir);
  return 0;
}
