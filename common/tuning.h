// The tuning constants of both programs and their layer: the numbers that
// trade time against memory or waiting, kept together so that a measurement
// can change them in one place.
#pragma once

namespace findtxt {

// Searching threads at most, whatever the processors.
constexpr int max_workers = 16;
// Files queued ahead of the writer at most: those of a large folder, so
// that the workers go on while the writer is held up (a job takes 20 bytes).
namespace pool {
constexpr unsigned max_jobs = 32768;
}
// Tries a worker or the writer waits awake before it sleeps.
constexpr int spins = 100;
// Bytes of a worker's report ring (a power of two), enough for a piece's
// report with many hits.
constexpr unsigned sink_size = 512 * 1024;
// The largest block the fast path reads at once.
constexpr int large_block_size = 128 * 1024;
// Literal characters of a pattern that its prefilter probe compares at most.
constexpr int probe_size = 3;
// Files from this size on are searched in pieces when there are several
// workers (and no context lines are shown).
constexpr long long split_size = 16ll << 20;
// Bytes of a piece at the least.
constexpr long long piece_size = 8ll << 20;
// Pieces a file is cut into at most.
constexpr unsigned max_pieces = 64;

} // namespace findtxt

namespace dos::layer {

// Tries a lock is waited for awake before the thread sleeps.
constexpr int lock_spins = 200;
// Tries a condition is waited for awake before the thread sleeps: a hand-over
// between two threads takes 0.2 us so, against 4 us asleep.
constexpr int condition_spins = 100;
// Unnamed temporaries the made-ahead stock holds at most.
constexpr int temp_stock_size = 16;
// Entries ahead of the one named whose names are fetched into the cache
// while a folder's new entries are named.
constexpr int names_fetched_ahead = 8;
// Open files the layer holds at most: a reading handle for each of
// findtxt's workers, and room for the lists, a file read and its new text
// and the copies of a restore.
constexpr int handle_count = findtxt::max_workers + 16;
// Bytes of each handle's chunk: requests smaller than it are served from it,
// larger ones go straight to the host.
constexpr int chunk_size = 64 * 1024;
// Bytes that hold the names of the commits under way.
constexpr int commit_names_size = 256 * 1024;
// A round of syncs waits for this part of the commits allowed: each sync of
// a file system costs about as much however few files it holds.
constexpr int round_part = 4;
// Folders whose names one round of syncs takes at most.
constexpr int round_folders = 8;
// Files from this size on are read with the host's read-ahead widened.
constexpr long long sequential_size = 1 << 20;
// How long lock_folder waits for a lock that another process holds. Any user
// who can read a folder can hold its lock, so no wait may be without end.
constexpr int folder_lock_wait_ms = 10000;
// Commits under way at once on Windows, where each file is flushed alone.
constexpr int windows_commits = 128;

} // namespace dos::layer

namespace swaptxt {

// Bytes of a backup's text read at once.
constexpr int text_block_size = 32 * 1024;
// Bytes of output that wait behind the commits under way at most.
constexpr int waiting_output_size = 1024 * 1024;

} // namespace swaptxt
