// What the Windows files of the services layer share beyond the host
// interface.
#pragma once

#include "common/host.h"

#include <windows.h>

namespace dos::host {

// Room for a host path in UTF-16 with the \\?\UNC prefix.
constexpr int wide_path_size = path_size + 16;

// The path to hand to a wide call for a host path: UTF-16 with the "\\?\"
// prefix, so that neither its length nor its characters are limited; a
// relative one is taken from the current folder. False when it does not fit
// or is not UTF-8.
bool to_wide(const char *host_path, wchar_t *out, int size);
// A name or path from a wide call in UTF-8 (size bytes with the terminator).
bool from_wide(const wchar_t *wide, char *out, int size);
// Opens the entry at path for its attributes only (a file or a folder).
HANDLE open_entry(const char *path, bool follow_links);
// The attributes of an open file (0 when they cannot be read).
DWORD attributes_of(HANDLE file);
// The attributes that a file created by create_temp is to have once it takes
// its name; null for any other file.
DWORD *wanted_attributes(HANDLE file);

} // namespace dos::host

namespace dos::win32 {

// Ends the run here when an interrupt came and is not deferred and this is
// the program's own thread: the console handler only sets a flag, which the
// layer checks at its services.
void end_if_interrupted();
// An event set by an interrupt, so that a wait can end with it; null before
// dos::start.
HANDLE wake_event();

} // namespace dos::win32
