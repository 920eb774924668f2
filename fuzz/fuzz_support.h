// Helpers of the fuzz targets: a property check that stops the run with a
// message, a reader of the fuzzer's input in pieces, a scratch folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

// Stops the fuzzer with the failed property; libFuzzer then saves the input.
#define FUZZ_CHECK(condition, ...)                                                                 \
  do {                                                                                             \
    if (!(condition)) {                                                                            \
      std::fprintf(stderr, "%s:%d: property failed: %s\n  ", __FILE__, __LINE__, #condition);      \
      std::fprintf(stderr, __VA_ARGS__);                                                           \
      std::fprintf(stderr, "\n");                                                                  \
      std::abort();                                                                                \
    }                                                                                              \
  } while (0)

namespace fuzz {

// Takes the fuzzer's input front to back.
struct Input {
  const std::uint8_t *data;
  std::size_t size;

  bool empty() const { return size == 0; }
  // The next byte, 0 when none is left.
  std::uint8_t byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  // The bytes up to the next byte equal to stop (which is consumed) or the end.
  std::string until(std::uint8_t stop) {
    std::string text;
    while (size > 0) {
      std::uint8_t c = byte();
      if (c == stop) break;
      text.push_back(static_cast<char>(c));
    }
    return text;
  }
  // At most n bytes.
  std::string take(std::size_t n) {
    if (n > size) n = size;
    std::string text(reinterpret_cast<const char *>(data), n);
    data += n;
    size -= n;
    return text;
  }
};

// Makes a fresh folder of its own the current directory, on a memory file
// system where there is one: the targets that use the real services layer
// work in it with relative names.
inline void enter_scratch_folder(const char *prefix) {
  std::filesystem::path base = std::filesystem::exists("/dev/shm")
                                   ? std::filesystem::path("/dev/shm")
                                   : std::filesystem::temp_directory_path();
  std::filesystem::path dir = base / (prefix + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  static std::filesystem::path made = dir;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(made, ignored);
  });
}

// Shows a text with its control and high bytes escaped, for a failure message.
inline std::string shown(const std::string &text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 32 && c < 127 && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
    }
  }
  return out;
}

} // namespace fuzz
