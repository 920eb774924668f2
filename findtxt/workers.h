// The search of found files: a pool of workers, each with its own search
// context, searches the files in the order given while the writer (on the
// calling thread) writes every file's report in that same order.
#pragma once

#include "common/tuning.h"
#include "findtxt/search.h"
#include "findtxt/writer.h"

#include <cstddef>

namespace findtxt {

namespace pool {
struct Shared;
}

struct Searchers {
  Writer *writer = nullptr;
  Search *own = nullptr; // searches on the writer's thread when there are no workers
  pool::Shared *shared = nullptr;
  int workers = 0;
};

// Starts up to workers workers, each with a search context that copies the
// settings and the pattern table of own. With one, or when no worker can be
// started, the files are searched with own on the calling thread. Own and
// the writer must stay in place until stop_searchers.
void start_searchers(Searchers &searchers, Search &own, Writer &writer, int workers);
// Searches the file at full_path after those given before; writes what is
// ready of the reports meanwhile. Its first folder_length characters are its
// folder, the directory part of the FileSpec that found it.
void search_file(Searchers &searchers, const char *full_path, std::size_t folder_length);
// Returns once the reports of all files given so far have been written.
void finish_files(Searchers &searchers);
// Ends the workers (after finish_files).
void stop_searchers(Searchers &searchers);

} // namespace findtxt
