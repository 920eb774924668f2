// The search context: everything the search of one file after another reads
// and changes. The settings and the pattern table it works with, its reader
// with the large block and its masks, the prefilter built for its patterns,
// the context ring and the sink it reports to. Each worker owns one; nothing
// in it is shared with another thread.
#pragma once

#include "findtxt/patterns.h"
#include "findtxt/plain_lines.h"
#include "findtxt/prefilter.h"
#include "findtxt/reader.h"
#include "findtxt/report.h"
#include "findtxt/settings.h"
#include "findtxt/sink.h"

namespace findtxt {

struct Search {
  Settings settings;
  PatternTable pattern_table;
  Prefilter prefilter;
  PrefilterKey prefilter_key;
  DisplayLineReader reader;
  ContextRing context_ring;
  FastPath fast;
  Sink sink;

  // Test switches and sizes; the programs keep these values.
  // When true, scan_file reads every file byte by byte through
  // read_display_line in blocks of block_bytes and cleans and matches every
  // line, as the fast paths must appear to do.
  bool byte_by_byte_only = false;
  // When true, the fast path keeps to what every x86-64 processor has
  // (16-byte compares, bits counted by arithmetic), as it does on one without
  // AVX2. Taken at the next use_large_blocks.
  bool baseline_instructions_only = false;
  int block_bytes = block_size;             // 1 to block_size
  int large_block_bytes = large_block_size; // 1 to large_block_size
  // Called by the worker that cuts a file into pieces once it has chosen
  // them and before any is read; workers' contexts copy it from the run's.
  void (*before_pieces)(void *context) = nullptr;
  void *before_pieces_context = nullptr;
};

} // namespace findtxt
