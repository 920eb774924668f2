// Syncing of created files' text on a thread of its own, so that the program
// rewrites the next file while earlier ones reach the disk. Files are synced
// in the order they are handed over, several at a time (host::sync_files).
// Only files.cpp includes this header; its functions are called from the
// main thread.
#pragma once

#include "common/host.h"

namespace dos::layer {

// Files handed over and not yet taken back, at most.
constexpr int max_syncs = max_commits;

// How many files will be handed over at most at once (up to max_syncs): a
// batch waits for a quarter of them, so that the main thread seldom waits.
void plan_syncs(int most);
// Hands over a file whose text is written whole; it stays open until taken
// back. Where the sync thread cannot be started, the file is synced at once,
// on the calling thread. False when max_syncs are handed over already.
bool sync_later(host::File file);

enum class Synced { yes, failed, pending, none };
// The outcome for the oldest file handed over and not taken back: taken back
// with yes or failed, or pending when its sync goes on and wait is false
// (with wait it is waited for). none when nothing is handed over.
Synced take_synced(bool wait);

} // namespace dos::layer
