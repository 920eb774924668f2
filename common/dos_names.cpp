// DOS names of host entries: valid 8.3 names in capitals, short aliases for
// the rest, and the index that finds entries by their DOS names.
#include "common/dos_names.h"

#include "common/letters.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace dos::layer {
namespace {

bool allowed(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return c != '\0' && std::strchr("$%'-_@~`!(){}^#&", c) != nullptr;
}

// Whether the first length characters of text are 1 to limit allowed ones.
bool allowed_run(const char *text, std::size_t length, std::size_t limit) {
  if (length == 0 || length > limit) return false;
  for (std::size_t i = 0; i < length; ++i)
    if (!allowed(text[i])) return false;
  return true;
}

// Up to limit allowed characters of text[0, length), in capitals, into out.
std::size_t take_allowed(const char *text, std::size_t length, std::size_t limit, char *out) {
  std::size_t taken = 0;
  for (std::size_t i = 0; i < length && taken < limit; ++i)
    if (allowed(text[i])) out[taken++] = upper(text[i]);
  out[taken] = '\0';
  return taken;
}

// ---- A set of short keys, and a table of counters, by open addressing ------

struct Key {
  char text[16];
};

Key make_key(const char *text) {
  Key key{};
  std::memcpy(key.text, text, strnlen(text, sizeof key.text - 1));
  return key;
}

std::uint32_t hash(const Key &key) {
  std::uint64_t a, b;
  std::memcpy(&a, key.text, 8);
  std::memcpy(&b, key.text + 8, 8);
  std::uint64_t h = (a * 0x9E3779B97F4A7C15ull) ^ (b * 0xC2B2AE3D27D4EB4Full);
  return static_cast<std::uint32_t>(h ^ (h >> 29) ^ (h >> 47));
}

std::uint32_t capacity_for(int expected) {
  std::uint32_t capacity = 16;
  while (capacity < 2u * static_cast<std::uint32_t>(expected) + 16u) capacity *= 2;
  return capacity;
}

struct Table {
  Key *keys = nullptr;
  int *values = nullptr;
  std::uint32_t mask = 0;

  bool create(int expected) {
    std::uint32_t capacity = capacity_for(expected);
    keys = static_cast<Key *>(std::calloc(capacity, sizeof(Key)));
    values = static_cast<int *>(std::calloc(capacity, sizeof(int)));
    mask = capacity - 1;
    return keys != nullptr && values != nullptr;
  }
  void destroy() {
    std::free(keys);
    std::free(values);
  }
  // The slot of key: where it is, or the empty one where it belongs.
  std::uint32_t slot(const Key &key) const {
    std::uint32_t i = hash(key) & mask;
    while (keys[i].text[0] != '\0' && std::memcmp(keys[i].text, key.text, sizeof key.text) != 0)
      i = (i + 1) & mask;
    return i;
  }
  // Adds key; false when it was there already.
  bool insert(const Key &key) {
    std::uint32_t i = slot(key);
    if (keys[i].text[0] != '\0') return false;
    keys[i] = key;
    return true;
  }
  int &value(const Key &key) {
    std::uint32_t i = slot(key);
    if (keys[i].text[0] == '\0') keys[i] = key;
    return values[i];
  }
};

int power_of_ten(int digits) {
  int value = 1;
  while (digits-- > 0) value *= 10;
  return value;
}

// The aliases "PREFIX~N.EXT" whose numbers N have the same count of digits
// are one family, sharing one counter.
Key family_key(const char *base, int prefix_length, const char *ext, int digits) {
  Key key{};
  int at = 0;
  for (int i = 0; i < prefix_length; ++i) key.text[at++] = base[i];
  key.text[at++] = '.';
  for (int i = 0; ext[i] != '\0'; ++i) key.text[at++] = ext[i];
  key.text[at] = static_cast<char>('0' + digits);
  return key;
}

// "BASE~N.EXT" from the first prefix_length characters of base; the three
// parts fit 8 + 3 characters.
void write_alias(char *alias, const char *base, int prefix_length, int number, const char *ext) {
  char digits[8];
  int count = 0;
  for (; number > 0 && count < 7; number /= 10)
    digits[count++] = static_cast<char>('0' + number % 10);
  int at = 0;
  for (int i = 0; i < prefix_length; ++i) alias[at++] = base[i];
  alias[at++] = '~';
  while (count > 0) alias[at++] = digits[--count];
  if (ext[0] != '\0') alias[at++] = '.';
  for (int i = 0; ext[i] != '\0'; ++i) alias[at++] = ext[i];
  alias[at] = '\0';
}

// Gives name the first free alias "BASE~N.EXT". The number only grows for
// each prefix and width, so a whole directory costs about one probe per name.
void make_alias(const char *name, Table &taken, Table &next_number, char *alias) {
  const char *dot = std::strrchr(name, '.');
  std::size_t before = dot != nullptr ? static_cast<std::size_t>(dot - name) : std::strlen(name);
  char base[7];
  char ext[4] = "";
  std::size_t base_length = take_allowed(name, before, 6, base);
  if (base_length == 0) base_length = take_allowed("_", 1, 1, base);
  if (dot != nullptr) take_allowed(dot + 1, std::strlen(dot + 1), 3, ext);

  for (int digits = 1; digits <= 7; ++digits) {
    // The base gives way to the number so that the name keeps 8 characters.
    int prefix_length =
        static_cast<int>(base_length) < 7 - digits ? static_cast<int>(base_length) : 7 - digits;
    int &number = next_number.value(family_key(base, prefix_length, ext, digits));
    int low = power_of_ten(digits - 1);
    int high = power_of_ten(digits);
    if (number < low) number = low;
    for (; number < high; ++number) {
      write_alias(alias, base, prefix_length, number, ext);
      if (taken.insert(make_key(alias))) {
        ++number;
        return;
      }
    }
  }
  alias[0] = '\0'; // not reached: a directory never holds ten million entries
}

} // namespace

bool is_short_name(const char *name) {
  const char *dot = std::strchr(name, '.');
  if (dot == nullptr) return allowed_run(name, std::strlen(name), 8);
  return allowed_run(name, static_cast<std::size_t>(dot - name), 8) &&
         allowed_run(dot + 1, std::strlen(dot + 1), 3);
}

bool assign_dos_names(const char *const *names, int count, DosName *dos_names) {
  Table taken;
  Table next_number;
  bool ready = taken.create(count) && next_number.create(2 * count);
  if (ready) {
    // 8.3 names first, so that no alias takes one; of case twins the first
    // in byte order keeps the name.
    for (int i = 0; i < count; ++i) {
      dos_names[i][0] = '\0';
      if (!is_short_name(names[i])) continue;
      char name[dos_name_size];
      int length = 0;
      for (; names[i][length] != '\0'; ++length) name[length] = upper(names[i][length]);
      name[length] = '\0';
      if (taken.insert(make_key(name))) std::memcpy(dos_names[i], name, dos_name_size);
    }
    for (int i = 0; i < count; ++i)
      if (dos_names[i][0] == '\0') make_alias(names[i], taken, next_number, dos_names[i]);
  }
  taken.destroy();
  next_number.destroy();
  return ready;
}

bool index_dos_names(const DosName *dos_names, int count, DosIndex &index) {
  drop_dos_index(index);
  std::uint32_t capacity = capacity_for(count);
  index.slots = static_cast<int *>(std::calloc(capacity, sizeof(int)));
  if (index.slots == nullptr) return false;
  index.mask = capacity - 1;
  for (int i = 0; i < count; ++i) {
    std::uint32_t at = hash(make_key(dos_names[i])) & index.mask;
    while (index.slots[at] != 0) at = (at + 1) & index.mask;
    index.slots[at] = i + 1;
  }
  return true;
}

namespace {

// Adds step to every position stored in the index that is above at: one pass
// without branches over the slots, which the compiler vectorises.
void shift_positions(DosIndex &index, int at, int step) {
  int *slots = index.slots;
  const std::uint32_t size = index.mask + 1;
  for (std::uint32_t i = 0; i < size; ++i) slots[i] += step * (slots[i] > at);
}

} // namespace

bool index_inserted(DosIndex &index, const DosName *dos_names, int count, int at) {
  if (capacity_for(count) > index.mask + 1) return index_dos_names(dos_names, count, index);
  shift_positions(index, at, 1);
  std::uint32_t slot = hash(make_key(dos_names[at])) & index.mask;
  while (index.slots[slot] != 0) slot = (slot + 1) & index.mask;
  index.slots[slot] = at + 1;
  return true;
}

void index_removing(DosIndex &index, const DosName *dos_names, int at) {
  std::uint32_t hole = hash(make_key(dos_names[at])) & index.mask;
  while (index.slots[hole] != at + 1) hole = (hole + 1) & index.mask;
  // Linear probing keeps no tombstones: each later entry of the run moves
  // into the hole unless its home lies cyclically after the hole.
  for (std::uint32_t next = (hole + 1) & index.mask; index.slots[next] != 0;
       next = (next + 1) & index.mask) {
    std::uint32_t home = hash(make_key(dos_names[index.slots[next] - 1])) & index.mask;
    bool stays = hole <= next ? home > hole && home <= next : home > hole || home <= next;
    if (stays) continue;
    index.slots[hole] = index.slots[next];
    hole = next;
  }
  index.slots[hole] = 0;
  shift_positions(index, at + 1, -1);
}

int find_dos_name(const DosIndex &index, const DosName *dos_names, const char *name) {
  if (index.slots == nullptr || std::strlen(name) >= dos_name_size) return -1;
  for (std::uint32_t at = hash(make_key(name)) & index.mask; index.slots[at] != 0;
       at = (at + 1) & index.mask)
    if (std::strcmp(dos_names[index.slots[at] - 1], name) == 0) return index.slots[at] - 1;
  return -1;
}

void drop_dos_index(DosIndex &index) {
  std::free(index.slots);
  index = DosIndex{};
}

} // namespace dos::layer
