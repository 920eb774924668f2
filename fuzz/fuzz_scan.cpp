// findtxt's search of files, its fast paths against the plain path: with
// byte_by_byte_only set, scan_file reads every byte through the display-line
// reader in 512-byte blocks and matches every line; without it, plain lines
// are taken whole from a large block and a prefilter passes lines over. For
// any files, patterns, match mode, case setting and context window both must
// write the same report, count the same lines for paging and append the same
// output-list records, file after file.
//
// The fast path reads large blocks of a size the input chooses, small ones
// included, and may report into a small sink, whose ring then wraps and
// fills within a file.
//
// Input: a flags byte (bit 0: case_insensitive, bits 1-2: match mode, bit 3:
// a context window, bits 4 to 6: the size of the large blocks, all set: the
// first file repeated past the large block, which makes the input slow; bit
// 7: a small sink), the before and after counts, the pattern argument up to a
// zero byte, two bytes of the first file's length, the first file, then the
// second file.
#include "findtxt/search.h"
#include "findtxt/writer.h"
#include "fuzz/fuzz_support.h"
#include "tests/fakes/fake_console.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct Scanned {
  std::string out;
  int counted;
  std::string records;
};

// A search context of the fuzz run's own; it keeps its prefilter from one
// input to the next, as the run keeps it from one file to the next.
findtxt::Search &search = *new findtxt::Search;

constexpr int large_blocks[7] = {findtxt::large_block_size, 64, 100, 192, 509, 1000, 4096};

Scanned scan_both_files(bool byte_by_byte, int large_block_bytes, unsigned sink_capacity) {
  fake::reset();
  search.byte_by_byte_only = byte_by_byte;
  search.large_block_bytes = large_block_bytes;
  search.sink = findtxt::Sink{};
  search.sink.capacity = search.sink.room_until = sink_capacity;
  findtxt::Writer writer;
  writer.output_list = dos::open_append("O.LST");
  FUZZ_CHECK(writer.output_list != dos::no_handle, "no output list");
  findtxt::write_through(writer, search.sink);
  for (const char *name : {"A.TXT", "B.TXT"}) {
    dos::Handle file = dos::open_read(name);
    FUZZ_CHECK(file != dos::no_handle, "%s does not open", name);
    findtxt::scan_file(search, file);
    findtxt::write_sink(writer, search.sink, name);
    dos::close_file(file);
  }
  dos::close_file(writer.output_list);
  std::ifstream in("O.LST", std::ios::binary);
  std::string records((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Through the layer, which takes its own changes into its cached listing.
  FUZZ_CHECK(dos::delete_file("O.LST"), "the output list is not deleted");
  return Scanned{fake::console.out, writer.paging.line_counter, records};
}

void write_file(const char *name, const std::string &bytes, bool past_large_block) {
  std::ofstream out(name, std::ios::binary);
  std::size_t written = 0;
  do {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    written += bytes.size();
  } while (past_large_block && !bytes.empty() && written < 140000);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static bool entered = (fuzz::enter_scratch_folder("fuzz-scan-"), true);
  (void)entered;
  fuzz::Input input{data, size};
  std::uint8_t flags = input.byte();
  unsigned before = input.byte() % 21;
  unsigned after = input.byte() % 21;
  findtxt::Settings &settings = search.settings;
  settings = findtxt::Settings{};
  settings.case_insensitive = (flags & 1) != 0;
  settings.match_mode = static_cast<findtxt::MatchMode>(1 + ((flags >> 1) & 3));
  if ((flags & 8) != 0) {
    // As the option sets them: the counts add up to at most 20.
    if (before + after > 20) before = after = 10;
    settings.before_count = before;
    settings.after_count = after;
    settings.ring_size = findtxt::ring_slots;
  }
  std::string argument = input.until(0);
  findtxt::parse_pattern_list(search.pattern_table, argument.c_str());
  const int size_choice = (flags >> 4) & 7;
  const int large_block_bytes = large_blocks[size_choice < 7 ? size_choice : 0];
  // Room for two of the largest records, a hit line's.
  const unsigned sink_capacity = (flags & 0x80) != 0 ? 256 : findtxt::sink_size;
  std::size_t first_length = input.byte();
  first_length = first_length << 8 | input.byte();
  write_file("A.TXT", input.take(first_length), (flags & 0x70) == 0x70);
  write_file("B.TXT", input.take(input.size), false);

  Scanned plain = scan_both_files(true, findtxt::large_block_size, findtxt::sink_size);
  Scanned fast = scan_both_files(false, large_block_bytes, sink_capacity);
  if (plain.out != fast.out) {
    std::size_t at = 0;
    while (at < plain.out.size() && at < fast.out.size() && plain.out[at] == fast.out[at]) ++at;
    FUZZ_CHECK(false, "patterns \"%s\": the reports differ at %zu: \"%s\" / \"%s\"",
               fuzz::shown(argument).c_str(), at, fuzz::shown(plain.out.substr(at, 80)).c_str(),
               fuzz::shown(fast.out.substr(at, 80)).c_str());
  }
  FUZZ_CHECK(plain.counted == fast.counted, "%d lines counted, fast %d", plain.counted,
             fast.counted);
  FUZZ_CHECK(plain.records == fast.records, "records \"%s\" / \"%s\"",
             fuzz::shown(plain.records).c_str(), fuzz::shown(fast.records).c_str());
  return 0;
}
