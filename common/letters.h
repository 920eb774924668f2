// Letters as DOS compares them: only A to Z have a case, every other byte is
// itself.
#pragma once

namespace dos {

constexpr char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Orders a and b as strcmp does after upper() on every byte.
inline int compare_folded(const char *a, const char *b) {
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(upper(*a));
    unsigned char y = static_cast<unsigned char>(upper(*b));
    if (x != y) return x < y ? -1 : 1;
    if (x == '\0') return 0;
  }
}

} // namespace dos
