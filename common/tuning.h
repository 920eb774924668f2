// The tuning constants of both programs and their layer: the numbers that
// trade time against memory or waiting, kept together so that a measurement
// can change them in one place.
#pragma once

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

} // namespace dos::layer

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
