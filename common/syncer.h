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
// Room for the last bytes of the text of files handed over, which the sync
// thread writes before their sync.
constexpr int text_ring_size = 1024 * 1024;
// Whether length bytes more fit in that room.
bool text_room(int length);
// Hands over a file whose text is written but for its last length bytes at
// text, for which text_room said there was room; it stays open until taken
// back. Their write failing makes the sync fail. False when max_syncs are
// handed over already, or the thread cannot start.
bool sync_later(host::File file, const char *text, int length);

enum class Synced { yes, failed, pending, none };
// The outcome for the oldest file handed over and not taken back: taken back
// with yes or failed, or pending when its sync goes on and wait is false
// (with wait it is waited for). none when nothing is handed over.
Synced take_synced(bool wait);

} // namespace dos::layer
