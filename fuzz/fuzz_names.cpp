// The FileSpec split and the DOS names of the services layer. The split
// gives the directory part and the name part the rules give, and calls the
// name part valid exactly when it has at most 12 characters and none of the
// 14 forbidden ones. The DOS names of a set of host names are valid 8.3 names
// in capitals, unique, each 8.3 host name keeps its own (the first of case
// twins), and the same names give the same DOS names. The DOS wildcard match
// agrees with a simple reference. And in a real folder holding files of
// those names, the directory search finds every visible file once, in DOS
// name order, exactly those a name part matches, and each found name opens
// its own file.
//
// Input: a FileSpec up to a zero byte, a name part up to a zero byte, then
// host names separated by zero bytes.
#include "common/dos.h"
#include "common/dos_names.h"
#include "common/file_walk.h"
#include "common/wildcards.h"
#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

void check_split(const std::string &spec) {
  std::size_t rest = spec.size() >= 2 && spec[1] == ':' ? 2 : 0;
  std::size_t slash = spec.rfind('\\');
  std::size_t name_at = slash != std::string::npos && slash >= rest ? slash + 1 : rest;
  std::string directory = spec.substr(0, name_at);
  std::string name = spec.substr(name_at);
  bool valid = name.size() <= 12 && name.find_first_of("\"/[]:|<>+=;,{}") == std::string::npos;

  int result = walk::split_file_spec(spec.c_str());
  FUZZ_CHECK(result == (valid ? 0 : -1), "\"%s\": result %d", fuzz::shown(spec).c_str(), result);
  FUZZ_CHECK(walk::path_buffer == directory, "\"%s\": directory part \"%s\"",
             fuzz::shown(spec).c_str(), fuzz::shown(walk::path_buffer).c_str());
  FUZZ_CHECK(walk::name_part == name.substr(0, walk::name_part_size - 1),
             "\"%s\": name part \"%s\"", fuzz::shown(spec).c_str(),
             fuzz::shown(walk::name_part).c_str());
}

bool dos_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c != '\0' && std::strchr("$%'-_@~`!(){}^#&", c) != nullptr);
}

// A name of 1 to 8 DOS characters, then optionally a dot and 1 to 3 more;
// with capitals only when asked.
bool is_8_3(const std::string &name, bool capitals_only) {
  std::size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string::npos && ext.empty()) return false;
  for (char c : base + ext) {
    char upper = !capitals_only && c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    if (!dos_character(upper)) return false;
  }
  return true;
}

std::string upper(std::string text) {
  for (char &c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

// The DOS wildcard rules: base and extension compared as fields of 8 and 3,
// padded with blanks; in a name part a "*" fills the rest of its field with
// "?", a "?" matches any character (a blank too), characters past a field's
// width are cut; letters without regard to case.
bool reference_wildcard(const std::string &name_part, const std::string &dos_name) {
  auto field = [](const std::string &text, std::size_t width, bool pattern) {
    std::string out;
    for (char c : text) {
      if (out.size() == width) break;
      if (pattern && c == '*') {
        out.append(width - out.size(), '?');
        break;
      }
      out += c;
    }
    out.resize(width, ' ');
    return upper(out);
  };
  auto split = [](const std::string &text, std::string &base, std::string &ext) {
    std::size_t dot = text.find('.');
    base = text.substr(0, dot);
    ext = dot == std::string::npos ? "" : text.substr(dot + 1);
  };
  std::string pb, pe, nb, ne;
  split(name_part, pb, pe);
  split(dos_name, nb, ne);
  std::string p = field(pb, 8, true) + field(pe, 3, true);
  std::string n = field(nb, 8, false) + field(ne, 3, false);
  for (std::size_t i = 0; i < 11; ++i)
    if (p[i] != '?' && p[i] != n[i]) return false;
  return true;
}

std::vector<std::string> assigned(const std::vector<std::string> &names) {
  std::vector<const char *> pointers;
  for (const std::string &name : names) pointers.push_back(name.c_str());
  std::vector<dos::layer::DosName> dos_names(names.size() + 1);
  FUZZ_CHECK(dos::layer::assign_dos_names(pointers.data(), static_cast<int>(names.size()),
                                          dos_names.data()),
             "no memory for %zu names", names.size());
  std::vector<std::string> out;
  for (std::size_t i = 0; i < names.size(); ++i) out.emplace_back(dos_names[i]);
  return out;
}

void check_dos_names(const std::vector<std::string> &names) {
  std::vector<std::string> dos_names = assigned(names);
  FUZZ_CHECK(dos_names == assigned(names), "the same names gave other DOS names");
  std::set<std::string> seen;
  std::set<std::string> short_taken;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string &name = names[i], &dos_name = dos_names[i];
    bool short_name = is_8_3(name, false);
    FUZZ_CHECK(dos::layer::is_short_name(name.c_str()) == short_name, "\"%s\": short %d",
               fuzz::shown(name).c_str(), !short_name);
    FUZZ_CHECK(is_8_3(dos_name, true), "\"%s\": DOS name \"%s\"", fuzz::shown(name).c_str(),
               fuzz::shown(dos_name).c_str());
    FUZZ_CHECK(seen.insert(dos_name).second, "\"%s\": DOS name \"%s\" given twice",
               fuzz::shown(name).c_str(), dos_name.c_str());
    // Names come in byte order: the first of case twins keeps its name.
    if (short_name && short_taken.insert(upper(name)).second)
      FUZZ_CHECK(dos_name == upper(name), "\"%s\": DOS name \"%s\"", name.c_str(),
                 dos_name.c_str());
  }
}

std::vector<std::string> found_by(const char *spec) {
  std::vector<std::string> found;
  dos::FindResult result;
  for (bool more = dos::find_first(spec, dos::attr_files, result); more;
       more = dos::find_next(result))
    found.emplace_back(result.name);
  return found;
}

// A folder of files named names, each holding its own host name.
void check_folder(const std::vector<std::string> &names, const std::string &name_part) {
  static unsigned long folders = 0;
  std::filesystem::path dir = "f" + std::to_string(++folders);
  std::filesystem::create_directory(dir);
  for (const std::string &name : names) std::ofstream(dir / name, std::ios::binary) << name;
  std::vector<std::string> dos_names = assigned(names);
  std::map<std::string, std::string> host_name_of;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i][0] != '.') host_name_of[dos_names[i]] = names[i];

  std::string prefix = dir.string() + "\\";
  std::vector<std::string> all = found_by((prefix + "*.*").c_str());
  std::vector<std::string> expected;
  for (const auto &[dos_name, host_name] : host_name_of) expected.push_back(dos_name);
  FUZZ_CHECK(all == expected, "found %zu files of %zu", all.size(), expected.size());
  for (const std::string &dos_name : all) {
    dos::Handle file = dos::open_read((prefix + dos_name).c_str());
    FUZZ_CHECK(file != dos::no_handle, "%s does not open", dos_name.c_str());
    char bytes[300];
    int n = dos::read_block(file, bytes, sizeof bytes);
    dos::close_file(file);
    FUZZ_CHECK(std::string(bytes, n > 0 ? static_cast<std::size_t>(n) : 0) ==
                   host_name_of[dos_name],
               "%s opens another file", dos_name.c_str());
  }
  if (!name_part.empty() && name_part.find('\\') == std::string::npos) {
    std::vector<std::string> matching;
    for (const std::string &dos_name : expected)
      if (reference_wildcard(name_part, dos_name)) matching.push_back(dos_name);
    FUZZ_CHECK(found_by((prefix + name_part).c_str()) == matching, "\"%s\" finds other files",
               fuzz::shown(name_part).c_str());
  }
  std::filesystem::remove_all(dir);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static bool entered = (fuzz::enter_scratch_folder("fuzz-names-"), true);
  (void)entered;
  fuzz::Input input{data, size};
  check_split(input.until(0).substr(0, dos::max_path));
  std::string name_part = input.until(0).substr(0, 40);

  std::set<std::string> unique;
  while (!input.empty() && unique.size() < 12) {
    std::string name = input.until(0).substr(0, 255);
    name.erase(std::remove(name.begin(), name.end(), '/'), name.end());
    if (!name.empty() && name != "." && name != "..") unique.insert(name);
  }
  std::vector<std::string> names(unique.begin(), unique.end()); // in byte order
  check_dos_names(names);
  for (const std::string &name : names) {
    dos::layer::Pattern pattern;
    dos::layer::compile_pattern(name_part.c_str(), pattern);
    std::string dos_name = assigned({name})[0];
    FUZZ_CHECK(dos::layer::pattern_matches(pattern, dos_name.c_str()) ==
                   reference_wildcard(name_part, dos_name),
               "\"%s\" against %s", fuzz::shown(name_part).c_str(), dos_name.c_str());
    // A name part without wildcards matches its one DOS name only.
    dos::layer::DosName only;
    if (dos::layer::single_name(pattern, only))
      FUZZ_CHECK(reference_wildcard(name_part, dos_name) == (dos_name == only),
                 "\"%s\" as the one name %s, against %s", fuzz::shown(name_part).c_str(), only,
                 dos_name.c_str());
  }
  check_folder(names, name_part);
  return 0;
}
