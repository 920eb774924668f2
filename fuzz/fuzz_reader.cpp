// The display-line reader over arbitrary bytes, arbitrary block boundaries
// and read errors, file after file. Every display line is 1 to 80
// characters and a terminator, ends with LF, takes at most 79 columns before
// it, holds no zero byte and leaves the slot's last byte alone; the lines of
// a file are the ones a slow reference cuts from the whole file at once (up
// to a read error: then a prefix of them and a negative result, with nothing
// written, as the caller reports it); the end gives 0 and stays at 0; the
// next file starts afresh.
//
// The reader is linked with a block read of this file's own, which hands out
// blocks of the sizes the input asks for, as a pipe would, and nothing else
// of the layer.
//
// Input: a byte with the number of files (1 to 4); for each file a byte
// telling which of its reads fails (0: none) and two bytes of its length,
// then its bytes; what is left gives the sizes of the block reads in turn.
#include "findtxt/reader.h"
#include "fuzz/fuzz_support.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

struct HostFile {
  std::string bytes;
  std::size_t at = 0;
  int failing_read = 0; // 0: none
  int reads = 0;
  bool ended = false;
};

HostFile file;
// The reader is in its initial state only before the first input.
findtxt::DisplayLineReader reader;
std::string read_sizes;
std::size_t next_size = 0;

// The next block size the input asks for, 1 to 512.
int block_size_wanted() {
  if (read_sizes.empty()) return findtxt::block_size;
  unsigned char b = static_cast<unsigned char>(read_sizes[next_size++ % read_sizes.size()]);
  return b >= 0xC0 ? findtxt::block_size : 1 + b % findtxt::block_size;
}

} // namespace

namespace dos {

int read_block(Handle handle, char *buffer, int size) {
  FUZZ_CHECK(handle == 3, "read through handle %d", handle);
  FUZZ_CHECK(size >= 1, "read of %d bytes", size);
  // A read may fail until the end has been read; the end stays.
  if (++file.reads == file.failing_read && !file.ended) return -1;
  std::size_t n = static_cast<std::size_t>(block_size_wanted());
  if (n > static_cast<std::size_t>(size)) n = static_cast<std::size_t>(size);
  if (n > file.bytes.size() - file.at) n = file.bytes.size() - file.at;
  std::memcpy(buffer, file.bytes.data() + file.at, n);
  file.at += n;
  if (n == 0) file.ended = true;
  return static_cast<int>(n);
}

} // namespace dos

namespace {

// The display lines of bytes, cut from the whole file by the rules: bit 7
// cleared, zero bytes (and 80h) ignored, a TAB 8 columns, the line full when
// 79 columns are taken before the current character, then an LF kept, a
// wrap at the last blank after the first position with the fragment carried,
// or a hard cut; a form feed ends the line as CR LF; the end completes it.
std::vector<std::string> reference_lines(const std::string &bytes) {
  std::vector<std::string> lines;
  std::string carry;
  std::size_t at = 0;
  for (;;) {
    std::string line = carry;
    carry.clear();
    unsigned columns = static_cast<unsigned>(line.size());
    long last_blank = -1;
    for (;;) {
      if (at == bytes.size()) {
        if (!line.empty()) lines.push_back(line + "\n");
        return lines;
      }
      unsigned char raw = static_cast<unsigned char>(bytes[at]);
      char c = static_cast<char>(raw & 0x7F);
      if (c == '\0') {
        ++at;
        continue;
      }
      if ((c == ' ' || c == '\t') && !line.empty()) last_blank = static_cast<long>(line.size());
      if (c == '\t') columns += 7;
      if (columns >= 79) {
        if (raw == '\n') {
          ++at;
          line += '\n';
        } else if (last_blank >= 0) {
          // The current character is not in the line yet; when it is the
          // last blank itself, the carry is empty.
          std::size_t blank = static_cast<std::size_t>(last_blank);
          if (blank < line.size()) carry = line.substr(blank + 1);
          line = line.substr(0, blank) + "\n";
        } else {
          line += '\n';
        }
        break;
      }
      ++at;
      ++columns;
      if (c == '\n' || c == '\f') {
        line += c == '\n' ? "\n" : "\r\n";
        break;
      }
      line += c;
    }
    lines.push_back(line);
  }
}

void check_display_line(const char *slot, const std::string &context) {
  std::size_t length = strnlen(slot, 82);
  FUZZ_CHECK(length >= 1 && length <= 80, "%s: a line of %zu characters", context.c_str(), length);
  FUZZ_CHECK(slot[length - 1] == '\n', "%s: no LF at the end", context.c_str());
  FUZZ_CHECK(static_cast<unsigned char>(slot[81]) == 0xAA, "%s: the slot's last byte written",
             context.c_str());
  unsigned columns = 0;
  for (std::size_t i = 0; i + 1 < length; ++i) columns += slot[i] == '\t' ? 8 : 1;
  FUZZ_CHECK(columns <= 79, "%s: %u columns", context.c_str(), columns);
}

void check_file(int index) {
  std::vector<std::string> expected = reference_lines(file.bytes);
  std::vector<std::string> got;
  std::string context = "file " + std::to_string(index);
  for (;;) {
    // A fresh slot every time, so that an overrun shows at once.
    std::vector<char> storage(82, static_cast<char>(0xAA));
    char *slot = storage.data();
    int result = findtxt::read_display_line(reader, slot);
    if (result < 0) {
      FUZZ_CHECK(file.failing_read != 0, "%s: an error without a failed read", context.c_str());
      FUZZ_CHECK(got.size() <= expected.size(), "%s: too many lines", context.c_str());
      expected.resize(got.size());
      break;
    }
    if (result == 0) {
      FUZZ_CHECK(slot[0] == '\0', "%s: the slot is not empty at the end", context.c_str());
      FUZZ_CHECK(findtxt::read_display_line(reader, slot) == 0, "%s: the end did not stay",
                 context.c_str());
      break;
    }
    check_display_line(slot, context + " line " + std::to_string(got.size() + 1));
    got.emplace_back(slot);
  }
  for (std::size_t i = 0; i < expected.size() && i < got.size(); ++i)
    FUZZ_CHECK(got[i] == expected[i], "%s line %zu: \"%s\", reference \"%s\"", context.c_str(),
               i + 1, fuzz::shown(got[i]).c_str(), fuzz::shown(expected[i]).c_str());
  FUZZ_CHECK(got.size() == expected.size(), "%s: %zu lines, reference %zu", context.c_str(),
             got.size(), expected.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  fuzz::Input input{data, size};
  int files = 1 + input.byte() % 4;
  std::vector<HostFile> plan(static_cast<std::size_t>(files));
  for (HostFile &f : plan) {
    f.failing_read = input.byte() % 16;
    std::size_t length = input.byte();
    length = length << 8 | input.byte();
    f.bytes = input.take(length);
  }
  read_sizes = input.take(input.size);
  next_size = 0;
  // The reader is in its initial state only once; afterwards each file must
  // start afresh from whatever the one before left.
  for (int i = 0; i < files; ++i) {
    file = plan[static_cast<std::size_t>(i)];
    reader.file = 3;
    check_file(i);
  }
  return 0;
}
