// The pattern list and the matcher against a slow reference written from the
// matching rules: the pattern argument is split into at most ten patterns of
// at most 80 characters each, exactly as the reference splits it; every
// found position lies inside the line and equals the reference's; every
// match mode gives the reference's answer.
//
// Input: a flags byte (bit 0: case_insensitive, bits 1-2: match mode), the
// pattern argument up to a zero byte, then lines separated by zero bytes.
#include "findtxt/search.h"
#include "fuzz/fuzz_support.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using findtxt::MatchMode;

std::vector<std::string> reference_split(const std::string &text) {
  std::vector<std::string> patterns;
  std::size_t at = 0;
  while (at < text.size() && patterns.size() < 10) {
    std::string pattern;
    bool escaped = false;
    while (at < text.size() && pattern.size() < 80) {
      char c = text[at++];
      if (c == ',' && !escaped) break;
      if (c == ',') {
        pattern.back() = ','; // the comma takes its backslash's place
        escaped = false;
        continue;
      }
      pattern.push_back(c);
      escaped = c == '\\';
    }
    patterns.push_back(pattern);
  }
  return patterns;
}

// One element of a pattern as the rules read it.
struct Element {
  enum Kind { Rest, UpTo, Any, Literal } kind;
  unsigned char c;
};

std::vector<Element> elements_of(const std::string &pattern) {
  std::vector<Element> elements;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(pattern[i]);
    unsigned char next = i + 1 < pattern.size() ? static_cast<unsigned char>(pattern[i + 1]) : 0;
    if (c == '*' && i + 1 == pattern.size()) {
      elements.push_back({Element::Rest, 0});
    } else if (c == '*') {
      elements.push_back({Element::UpTo, next});
      ++i;
    } else if (c == '?') {
      elements.push_back({Element::Any, 0});
    } else if (c == '\\' && (next == '?' || next == '*')) {
      elements.push_back({Element::Literal, next});
      ++i;
    } else {
      elements.push_back({Element::Literal, c});
    }
  }
  return elements;
}

bool equal(unsigned char a, unsigned char b, bool fold) {
  auto up = [](unsigned char x) { return x >= 'a' && x <= 'z' ? x - 32 : x; };
  return fold ? up(a) == up(b) : a == b;
}

// Every start in turn; a "*" takes the first occurrence of its target only.
int reference_match(const std::string &line, const std::string &pattern, bool fold) {
  std::vector<Element> elements = elements_of(pattern);
  for (std::size_t start = 0; start < line.size(); ++start) {
    std::size_t at = start;
    bool failed = false;
    for (const Element &e : elements) {
      if (e.kind == Element::Rest) break;
      if (e.kind == Element::UpTo) {
        while (at < line.size() && !equal(e.c, static_cast<unsigned char>(line[at]), fold)) ++at;
        if (at == line.size()) {
          failed = true;
          break;
        }
        ++at;
      } else if (at == line.size() || (e.kind == Element::Literal &&
                                       !equal(e.c, static_cast<unsigned char>(line[at]), fold))) {
        failed = true;
        break;
      } else {
        ++at;
      }
    }
    if (!failed) return static_cast<int>(start);
  }
  return -1;
}

bool reference_hit(const std::vector<bool> &matched, MatchMode mode) {
  std::size_t hits = 0;
  for (bool m : matched) hits += m ? 1 : 0;
  std::size_t misses = matched.size() - hits;
  // Any, All, NoneOf, SomeNotAll.
  const bool answers[] = {hits > 0, misses == 0, hits == 0, hits > 0 && misses > 0};
  return answers[static_cast<int>(mode) - 1];
}

// A search context of the fuzz run's own, for its settings and patterns.
findtxt::Search &search = *new findtxt::Search;

void check_line(const std::string &line, const std::vector<std::string> &patterns) {
  const bool fold = search.settings.case_insensitive;
  std::vector<bool> matched;
  for (const std::string &pattern : patterns) {
    int found = findtxt::match_pattern(line.c_str(), pattern.c_str(), fold);
    int expected = reference_match(line, pattern, fold);
    FUZZ_CHECK(found == expected, "pattern \"%s\" line \"%s\": %d, reference %d",
               fuzz::shown(pattern).c_str(), fuzz::shown(line).c_str(), found, expected);
    FUZZ_CHECK(found < static_cast<int>(line.size()), "position %d past the line", found);
    matched.push_back(found >= 0);
  }
  bool hit = findtxt::evaluate_patterns(search, line.c_str());
  FUZZ_CHECK(hit == reference_hit(matched, search.settings.match_mode), "line \"%s\"",
             fuzz::shown(line).c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  fuzz::Input input{data, size};
  std::uint8_t flags = input.byte();
  search.settings = findtxt::Settings{};
  search.settings.case_insensitive = (flags & 1) != 0;
  search.settings.match_mode = static_cast<MatchMode>(1 + ((flags >> 1) & 3));

  std::string argument = input.until(0);
  findtxt::parse_pattern_list(search.pattern_table, argument.c_str());
  std::vector<std::string> expected = reference_split(argument);
  const findtxt::PatternTable &table = search.pattern_table;
  FUZZ_CHECK(table.count == static_cast<int>(expected.size()), "\"%s\": %d patterns, not %zu",
             fuzz::shown(argument).c_str(), table.count, expected.size());
  std::vector<std::string> patterns;
  for (int i = 0; i < table.count; ++i) {
    std::size_t length = strnlen(table.entries[i], findtxt::pattern_size);
    FUZZ_CHECK(length <= 80, "pattern %d unterminated or too long", i);
    patterns.emplace_back(table.entries[i], length);
    FUZZ_CHECK(patterns[i] == expected[i], "\"%s\": pattern %d \"%s\", reference \"%s\"",
               fuzz::shown(argument).c_str(), i, fuzz::shown(patterns[i]).c_str(),
               fuzz::shown(expected[i]).c_str());
  }

  for (int n = 0; n < 16 && !input.empty(); ++n) {
    std::string line = input.until(0);
    check_line(line, patterns);
    // The line as scan_file tests it: bit 7 cleared, control characters dropped.
    char cleaned[4096];
    std::size_t length = line.size() < sizeof cleaned - 1 ? line.size() : sizeof cleaned - 1;
    std::memcpy(cleaned, line.data(), length);
    cleaned[length] = '\0';
    findtxt::clean_line(cleaned);
    check_line(cleaned, patterns);
  }
  return 0;
}
