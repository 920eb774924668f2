// DOS names of host entries: valid 8.3 names in capitals, short aliases for
// the rest, and the table of the names taken in one folder.
#include "common/dos_names.h"

#include "common/arrays.h"
#include "common/dos.h"
#include "common/letters.h"
#include "common/memory.h"

#include <cstdint>
#include <cstring>

namespace dos::layer {
namespace {

// The characters an 8.3 name may hold besides letters and digits.
constexpr char allowed_signs[] = "$%'-_@~`!(){}^#&";

struct AllowedTable {
  bool allowed[256] = {};
  constexpr AllowedTable() {
    for (int c = 'A'; c <= 'Z'; ++c) allowed[c] = allowed[c - 'A' + 'a'] = true;
    for (int c = '0'; c <= '9'; ++c) allowed[c] = true;
    for (const char *c = allowed_signs; *c != '\0'; ++c)
      allowed[static_cast<unsigned char>(*c)] = true;
  }
};
constexpr AllowedTable allowed_table;

bool allowed(char c) {
  return allowed_table.allowed[static_cast<unsigned char>(c)];
}

// Up to limit allowed characters of text[0, length), in capitals, into out.
std::size_t take_allowed(const char *text, std::size_t length, std::size_t limit, char *out) {
  std::size_t taken = 0;
  for (std::size_t i = 0; i < length && taken < limit; ++i)
    if (allowed(text[i])) out[taken++] = upper(text[i]);
  out[taken] = '\0';
  return taken;
}

// ---- Keys: DOS names and family names, zero-padded to 16 bytes -----------

struct Key {
  char text[16];
};

Key make_key(const char *text) {
  Key key{};
  std::memcpy(key.text, text, strnlen(text, sizeof key.text - 1));
  return key;
}

bool empty(const Key &key) {
  return key.text[0] == '\0';
}

bool same(const Key &a, const Key &b) {
  return std::memcmp(a.text, b.text, sizeof a.text) == 0;
}

std::uint32_t hash(const Key &key) {
  std::uint64_t a, b;
  std::memcpy(&a, key.text, 8);
  std::memcpy(&b, key.text + 8, 8);
  std::uint64_t h = (a * 0x9E3779B97F4A7C15ull) ^ (b * 0xC2B2AE3D27D4EB4Full);
  return static_cast<std::uint32_t>(h ^ (h >> 29) ^ (h >> 47));
}

// Room for count keys at most half full.
std::uint32_t capacity_for(int count) {
  std::uint32_t capacity = 16;
  while (capacity < 2u * static_cast<std::uint32_t>(count) + 16u) capacity *= 2;
  return capacity;
}

// The slot of key in an open-addressed array of records that begin with
// their key: where it is, or the empty one where it belongs.
template <class Record>
std::uint32_t slot_of(const Record *records, std::uint32_t mask, const Key &key) {
  std::uint32_t i = hash(key) & mask;
  while (!empty(records[i].key) && !same(records[i].key, key)) i = (i + 1) & mask;
  return i;
}

// Makes room for one more record, moving them all into a larger array when
// the array would pass half full. False when memory runs out.
template <class Record>
bool make_room(Record *&records, std::uint32_t &mask, int count) {
  std::uint32_t capacity = capacity_for(count + 1);
  if (records != nullptr && capacity <= mask + 1) return true;
  auto *grown = static_cast<Record *>(allocate_zeroed(capacity, sizeof(Record)));
  if (grown == nullptr) return false;
  std::uint32_t grown_mask = capacity - 1;
  if (records != nullptr)
    for (std::uint32_t i = 0; i <= mask; ++i)
      if (!empty(records[i].key)) grown[slot_of(grown, grown_mask, records[i].key)] = records[i];
  dos::release(records);
  records = grown;
  mask = grown_mask;
  return true;
}

int power_of_ten(int digits) {
  int value = 1;
  while (digits-- > 0) value *= 10;
  return value;
}

// The aliases "PREFIX~N.EXT" whose numbers N have the same count of digits
// are one family.
Key family_key(const char *prefix, int prefix_length, const char *ext, int digits) {
  Key key{};
  int at = 0;
  for (int i = 0; i < prefix_length; ++i) key.text[at++] = prefix[i];
  key.text[at++] = '.';
  for (int i = 0; ext[i] != '\0'; ++i) key.text[at++] = ext[i];
  key.text[at] = static_cast<char>('0' + digits);
  return key;
}

// "PREFIX~N.EXT" from the first prefix_length characters of prefix; the
// three parts fit 8 + 3 characters.
void write_alias(char *alias, const char *prefix, int prefix_length, int number, const char *ext) {
  char digits[8];
  int count = 0;
  for (; number > 0 && count < 7; number /= 10)
    digits[count++] = static_cast<char>('0' + number % 10);
  int at = 0;
  for (int i = 0; i < prefix_length; ++i) alias[at++] = prefix[i];
  alias[at++] = '~';
  while (count > 0) alias[at++] = digits[--count];
  if (ext[0] != '\0') alias[at++] = '.';
  for (int i = 0; ext[i] != '\0'; ++i) alias[at++] = ext[i];
  alias[at] = '\0';
}

// The family and number of a DOS name of the form "PREFIX~N.EXT" (N without
// a leading zero); false for any other name.
bool parse_alias(const char *dos_name, Key &family, int &number) {
  const char *end = dos_name;
  while (*end != '\0' && *end != '.') ++end;
  const char *dot = *end == '.' ? end : nullptr;
  const char *digits = end;
  while (digits > dos_name && digits[-1] >= '0' && digits[-1] <= '9') --digits;
  int count = static_cast<int>(end - digits);
  int prefix_length = static_cast<int>(digits - dos_name) - 1;
  if (count == 0 || count > 7 || *digits == '0' || prefix_length < 1 || prefix_length > 7 - count ||
      digits[-1] != '~')
    return false;
  number = 0;
  for (const char *c = digits; c < end; ++c) number = number * 10 + (*c - '0');
  family = family_key(dos_name, prefix_length, dot != nullptr ? dot + 1 : "", count);
  return true;
}

// The parts of the aliases of a host name: the first six allowed characters
// before its last dot ("_" when there are none) and the first three after.
struct AliasParts {
  char base[7];
  char ext[4];
  int base_length;
};

AliasParts alias_parts(const char *host_name) {
  AliasParts parts;
  const char *dot = std::strrchr(host_name, '.');
  std::size_t before =
      dot != nullptr ? static_cast<std::size_t>(dot - host_name) : std::strlen(host_name);
  parts.ext[0] = '\0';
  parts.base_length = static_cast<int>(take_allowed(host_name, before, 6, parts.base));
  if (parts.base_length == 0)
    parts.base_length = static_cast<int>(take_allowed("_", 1, 1, parts.base));
  if (dot != nullptr) take_allowed(dot + 1, std::strlen(dot + 1), 3, parts.ext);
  return parts;
}

// The base gives way to the number so that the name keeps 8 characters.
int prefix_for(const AliasParts &parts, int digits) {
  return parts.base_length < 7 - digits ? parts.base_length : 7 - digits;
}

int digits_of(int number) {
  int digits = 1;
  for (; number >= 10; number /= 10) ++digits;
  return digits;
}

} // namespace

// ---- Families of aliases ---------------------------------------------------

struct Family {
  Key key;
  int next;   // every number below it was taken when the counter passed it
  int *freed; // a min-heap of numbers below next given back since
  int freed_count, freed_capacity;
};

namespace {

bool heap_push(Family &family, int number) {
  if (!room_for_one(family.freed, family.freed_count, family.freed_capacity, 8)) return false;
  int at = family.freed_count++;
  for (; at > 0 && family.freed[(at - 1) / 2] > number; at = (at - 1) / 2)
    family.freed[at] = family.freed[(at - 1) / 2];
  family.freed[at] = number;
  return true;
}

void heap_pop(Family &family) {
  int last = family.freed[--family.freed_count];
  int at = 0;
  for (;;) {
    int child = 2 * at + 1;
    if (child >= family.freed_count) break;
    if (child + 1 < family.freed_count && family.freed[child + 1] < family.freed[child]) ++child;
    if (family.freed[child] >= last) break;
    family.freed[at] = family.freed[child];
    at = child;
  }
  if (family.freed_count > 0) family.freed[at] = last;
}

// The family of key, made when missing with its counter at low; null when
// memory runs out.
Family *family_of(Families &families, const Key &key, int low) {
  if (!make_room(families.families, families.mask, families.count)) return nullptr;
  Family &family = families.families[slot_of(families.families, families.mask, key)];
  if (empty(family.key)) {
    family = Family{key, low, nullptr, 0, 0};
    ++families.count;
  }
  return &family;
}

// The lowest free number of a family, or 0 when all are taken: the freed
// ones first, then the counter's. Taken ones met on the way are passed for
// good.
int lowest_free(const TakenNames &taken, Family &family, const char *prefix, int prefix_length,
                const char *ext, int high, DosName alias) {
  while (family.freed_count > 0) {
    write_alias(alias, prefix, prefix_length, family.freed[0], ext);
    if (!taken.taken(taken.context, alias)) return family.freed[0];
    heap_pop(family);
  }
  for (; family.next < high; ++family.next) {
    write_alias(alias, prefix, prefix_length, family.next, ext);
    if (!taken.taken(taken.context, alias)) return family.next;
  }
  return 0;
}

} // namespace

bool lowest_alias(Families &families, const TakenNames &taken, const char *host_name, bool take,
                  DosName alias, int &number) {
  AliasParts parts = alias_parts(host_name);
  const Key first = family_key(parts.base, prefix_for(parts, 1), parts.ext, 1);
  bool known = std::memcmp(families.open_family, first.text, sizeof first.text) == 0;
  for (int digits = known ? families.open_digits : 1; digits <= 7; ++digits) {
    int prefix_length = prefix_for(parts, digits);
    int low = power_of_ten(digits - 1);
    Family *family =
        family_of(families, family_key(parts.base, prefix_length, parts.ext, digits), low);
    if (family == nullptr) return false;
    number = lowest_free(taken, *family, parts.base, prefix_length, parts.ext, power_of_ten(digits),
                         alias);
    if (number == 0) continue;
    std::memcpy(families.open_family, first.text, sizeof first.text);
    families.open_digits = digits;
    if (!take) return true;
    if (family->freed_count > 0 && family->freed[0] == number)
      heap_pop(*family);
    else
      ++family->next;
    return true;
  }
  alias[0] = '\0'; // not reached: a folder never holds ten million entries
  number = 0;
  return true;
}

void alias_freed(Families &families, const char *dos_name) {
  families.open_family[0] = '\0';
  Key family;
  int number;
  if (!parse_alias(dos_name, family, number) || families.families == nullptr) return;
  Family &found = families.families[slot_of(families.families, families.mask, family)];
  // A number the counter has not passed is found by the counter. A heap that
  // cannot grow loses the number until the table is made again.
  if (!empty(found.key) && number < found.next) heap_push(found, number);
}

void drop(Families &families) {
  for (std::uint32_t i = 0; families.families != nullptr && i <= families.mask; ++i)
    dos::release(families.families[i].freed);
  dos::release(families.families);
  families = Families{};
}

void alias_of(const char *host_name, int number, DosName alias) {
  AliasParts parts = alias_parts(host_name);
  write_alias(alias, parts.base, prefix_for(parts, digits_of(number)), number, parts.ext);
}

int alias_number(const char *dos_name) {
  if (std::strchr(dos_name, '~') == nullptr) return 0;
  const char *tilde = nullptr;
  const char *end = dos_name;
  for (; *end != '\0' && *end != '.'; ++end)
    if (*end == '~') tilde = end;
  if (tilde == nullptr || tilde == dos_name || tilde[1] == '0' || end - tilde < 2 ||
      end - dos_name > 8)
    return 0;
  int number = 0;
  for (const char *c = tilde + 1; c < end; ++c) {
    if (*c < '0' || *c > '9') return 0;
    number = number * 10 + (*c - '0');
  }
  return number;
}

namespace {

// ---- The names taken by assign_dos_names -----------------------------------

struct NameSlot {
  Key key;
};

struct NameTable {
  NameSlot *slots = nullptr;
  std::uint32_t mask = 0;
  int count = 0;
};

bool is_taken(const void *context, const char *dos_name) {
  const NameTable &table = *static_cast<const NameTable *>(context);
  return table.slots != nullptr &&
         !empty(table.slots[slot_of(table.slots, table.mask, make_key(dos_name))].key);
}

bool claim(NameTable &table, const char *dos_name) {
  if (!make_room(table.slots, table.mask, table.count)) return false;
  Key key = make_key(dos_name);
  table.slots[slot_of(table.slots, table.mask, key)] = NameSlot{key};
  ++table.count;
  return true;
}

} // namespace

bool is_short_name(const char *name) {
  // One pass: 1 to 8 allowed characters, then the end or a dot and 1 to 3.
  int base = 0;
  while (base <= 8 && allowed(name[base])) ++base;
  if (base == 0 || base > 8) return false;
  if (name[base] == '\0') return true;
  if (name[base] != '.') return false;
  const char *ext = name + base + 1;
  int length = 0;
  while (length <= 3 && allowed(ext[length])) ++length;
  return ext[length] == '\0' && length >= 1 && length <= 3;
}

void short_name_of(const char *name, DosName dos_name) {
  int length = 0;
  for (; name[length] != '\0' && length < dos_name_size - 1; ++length)
    dos_name[length] = upper(name[length]);
  dos_name[length] = '\0';
}

bool assign_dos_names(const char *const *names, int count, DosName *dos_names) {
  NameTable table;
  Families families;
  const TakenNames taken{&table, is_taken};
  bool good = true;
  // 8.3 names first, so that no alias takes one; of case twins the first
  // in byte order keeps the name.
  for (int i = 0; good && i < count; ++i) {
    dos_names[i][0] = '\0';
    if (!is_short_name(names[i])) continue;
    DosName name;
    short_name_of(names[i], name);
    if (is_taken(&table, name)) continue;
    std::memcpy(dos_names[i], name, dos_name_size);
    good = claim(table, name);
  }
  int number;
  for (int i = 0; good && i < count; ++i)
    if (dos_names[i][0] == '\0')
      good = lowest_alias(families, taken, names[i], true, dos_names[i], number) &&
             claim(table, dos_names[i]);
  dos::release(table.slots);
  drop(families);
  return good;
}

} // namespace dos::layer
