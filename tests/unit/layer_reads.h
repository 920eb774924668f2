// What the tests of the services layer read back through it, on every host.
#pragma once

#include "common/dos.h"

#include <string>
#include <vector>

namespace layer_test {

// Every name a directory search finds, in the order it finds them.
inline std::vector<std::string> found_names(const std::string &spec) {
  std::vector<std::string> names;
  dos::FindResult result;
  if (!dos::find_first(spec.c_str(), dos::attr_files, result)) return names;
  do names.push_back(result.name);
  while (dos::find_next(result));
  return names;
}

// The bytes of a file read through the layer without translation, or
// "<no file>" when it cannot be opened.
inline std::string read_whole(const std::string &path) {
  dos::Handle file = dos::open_read(path.c_str());
  if (file == dos::no_handle) return "<no file>";
  std::string content;
  char block[512];
  int n;
  while ((n = dos::read_block(file, block, sizeof block)) > 0) content.append(block, n);
  dos::close_file(file);
  return n < 0 ? "<read error>" : content;
}

// Whether the file opened at path now is the one whose id is given (false
// when nothing can be opened there).
inline bool is_file(const std::string &path, const dos::FileId &id) {
  dos::Handle file = dos::open_read(path.c_str());
  dos::FileId now;
  const bool same = file != dos::no_handle && dos::file_identity(file, now) && now == id;
  if (file != dos::no_handle) dos::close_file(file);
  return same;
}

} // namespace layer_test
