// Unnamed temporaries made ahead on a thread of their own: making one (an
// inode allocated and journaled) costs about a fifth of the rewrite of a
// small file, and need not stand in the main thread's way. Only files.cpp
// includes this header; its function is called from the main thread.
#pragma once

#include "common/host.h"

namespace dos::layer {

// An unnamed temporary made ahead in the folder dir, to be taken with
// host::take_unnamed; no_file when none is ready, else made_mode is the
// permission bits it has. The thread then makes the next ones for dir, with
// mode (not negative); those made for another folder are discarded. The
// first call makes its file itself, and the thread is started only where
// the host made one.
host::File take_made_temp(const char *dir, int mode, int &made_mode);

} // namespace dos::layer
