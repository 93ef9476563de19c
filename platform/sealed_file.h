// Bytes that cannot change: a copy of a program in a sealed memory file (no write, grow or
// shrink, and the seals themselves fixed), so that what was proved is what runs. Also the
// descriptor-level helpers the starts share: opening a file to prove, closing what a child
// must not inherit.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Opens the regular file at `path` for reading, close-on-exec, without following a link in its
// last place (and without blocking on a fifo planted there). -1 with `error` set to a Win32
// code otherwise.
int OpenFileToProve(const std::string& path, std::uint32_t& error);

// Copies every byte `from` holds from its start (pread: its position is kept) to `to`.
// ERROR_SUCCESS, or ERROR_READ_FAULT / ERROR_WRITE_FAULT.
std::uint32_t CopyBytes(int from, int to);

// A sealed memory file holding every byte `source` holds from its start (read with pread, so
// the source's position is kept). Close-on-exec. -1 with `error` set when it cannot be made;
// the caller closes the result.
int SealedCopy(int source, std::uint32_t& error);

// True when `fd` is a memory file that no one can write, grow or shrink any more.
bool IsSealed(int fd);

// Marks every descriptor from 3 up close-on-exec, except `keep` (when not -1), whose flag is
// cleared. Async-signal-safe: for the child between fork and exec.
void CloseOnExecFrom3(int keep);

}  // namespace platform
