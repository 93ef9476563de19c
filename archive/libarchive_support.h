// libarchive handles for the archiver's commands. Include only in the .cpp files that call
// libarchive. Entry names are UTF-8 only while the thread runs in a UTF-8 locale, which
// ArchiverConsoleMain sets for its run (libarchive converts 7z's UTF-16 names through it).
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string>

struct ArchiveReadFree {
  void operator()(struct archive* a) const { archive_read_free(a); }
};
struct ArchiveWriteFree {
  void operator()(struct archive* a) const { archive_write_free(a); }
};
struct ArchiveEntryFree {
  void operator()(struct archive_entry* e) const { archive_entry_free(e); }
};
using ArchiveReader = std::unique_ptr<struct archive, ArchiveReadFree>;
using ArchiveWriter = std::unique_ptr<struct archive, ArchiveWriteFree>;
using ArchiveEntry = std::unique_ptr<struct archive_entry, ArchiveEntryFree>;

// A reader of 7z only (no other format, no filter) over the open descriptor, from its current
// position. Null when libarchive cannot start; the error text is then set.
ArchiveReader Open7zReader(int fd, std::string& error);

// Whether a read of the next header gave one (ARCHIVE_OK or ARCHIVE_WARN; ARCHIVE_EOF ends).
inline bool GotHeader(int result) { return result == ARCHIVE_OK || result == ARCHIVE_WARN; }

// libarchive's text for the last error, or a plain default.
std::string ArchiveErrorText(struct archive* a);

// Whether the name libarchive gives is usable: present and valid UTF-8.
bool IsUtf8Name(const char* name);
