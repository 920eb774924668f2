// Syncing on a thread of its own, so that the program rewrites the next file
// while earlier ones reach the disk. A file goes through two stages, in the
// order the files were handed over: its text is made durable (sync_later,
// take_synced); then, once the main thread has given it its name, the
// changes of names in its folder are (name_later, take_named). Each round of
// the thread does both for every file waiting: one sync of a file system
// makes the texts of the files handed over and the names given before it
// durable at once (host::sync_files).
// Only files.cpp includes this header; its functions are called from the
// main thread.
#pragma once

#include "common/host.h"

namespace dos::layer {

// Files handed over and not yet taken back, at most.
constexpr int max_syncs = max_commits;

// How many files will be handed over at most at once (up to max_syncs): a
// round waits for a quarter of them, so that the main thread seldom waits.
void plan_syncs(int most);
// Hands over a file whose text is written whole; it stays open until its
// sync is taken back. Where the sync thread cannot be started, the file is
// synced at once, on the calling thread. False when max_syncs are handed
// over already.
bool sync_later(host::File file);

enum class Synced { yes, failed, pending, none };
// The outcome for the text of the oldest file handed over and not taken
// back: yes or failed, or pending when its sync goes on and wait is false
// (with wait it is waited for). none when nothing is handed over.
Synced take_synced(bool wait);

// The oldest file whose sync was taken back and that is not yet handed on
// here has been named, or put back, in the host folder dir (or nothing of
// it was left): the changes of names made there so far are to be made
// durable, by the next round.
void name_later(const char *dir);
// The outcome for the names of the oldest file handed on by name_later and
// not taken back, as take_synced tells it. With wait a round is asked for.
Synced take_named(bool wait);

} // namespace dos::layer
