// UnpackPackage: unpacks a package file (archive/package_file.h) into the program folder and
// writes its uninstaller beside the product's files.
//
// Threads and blocking: runs on the caller's thread (the install worker) and returns when the
// unpack is done or failed; it takes the archiver's process-wide lock while it extracts, so a
// second unpack waits for the first. The event callable is called on the caller's thread.
//
// Events (type, value, extra), on the same callable as C7ZOperator's:
//   (0, 0, 0)       started
//   (100, pct, 0)   extract progress, from the operator
//   (101, code, 0)  an archiver event, from the operator
//   (2, 10001, 0)   failed (every failure but the next)
//   (2, 10002, 0)   failed: the program folder is missing or its text is refused
//   (1, 0, 0)       finished
// The code of the failure and the program folder are kept in the unpack result
// (archive/unpack_result.h); the code is reset to NoError when an unpack starts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/seven_zip_operator.h"
#include "platform/win_error.h"

// How a payload is brought to the archiver. A payload up to `memoryLimit` bytes is read into
// memory whole; a larger one is copied to a temporary archive in chunks of `chunkSize`, so no
// more than a chunk of it is held at once.
struct UnpackLimits {
  std::int64_t memoryLimit = 524'288'000;  // 500 MiB
  std::size_t chunkSize = 10'485'760;      // 10 MiB
};

// Unpacks the package at `packagePath` into `targetFolder` (made with its parents) or, when it
// is null, into the block's program folder under Program Files (the 64-bit view when the block's
// x64 flag is set). The program folder text must be a relative path of plain names ("\" counts
// as "/"). Before anything is written, every range the block gives is checked against the file
// and, with `writeUninstaller`, the uninstaller image is proved against the block's digest;
// after the payload is extracted the image goes to "uninstall.exe" and the block to
// "uninstall.exe.bin" in the program folder. `removeTemp` removes the temporary archive of an
// in-memory payload (a copied one always goes).
//
// S_OK; E_POINTER for a null path (code PointNull, no event); E_FAIL with the code of the
// failure: the open's error number, OffsetError or ReadFileError for a pointer, range or read
// that does not fit the file, DirWriteError for the program folder, MallocBrror,
// InstallFileError for an uninstaller that fails its digest or cannot be written,
// UnzipFileError for a payload the archiver does not extract whole.
HRESULT UnpackPackage(const char16_t* packagePath, const ArchiveEventCallback& onEvent,
                      const char16_t* targetFolder, bool removeTemp, bool writeUninstaller);
HRESULT UnpackPackage(const char16_t* packagePath, const ArchiveEventCallback& onEvent,
                      const char16_t* targetFolder, bool removeTemp, bool writeUninstaller,
                      const UnpackLimits& limits);
