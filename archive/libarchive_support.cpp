/*
 * Opens 7z readers and turns libarchive's C strings into results that callers can use without null
 * checks of their own.
 */
#include "archive/libarchive_support.h"

#include <string_view>

#include "platform/utf.h"

ArchiveReader Open7zReader(int fd, std::string& error) {
  ArchiveReader reader(archive_read_new());
  if (!reader) {
    error = "out of memory";
    return nullptr;
  }
  archive_read_support_format_7zip(reader.get());
  if (archive_read_open_fd(reader.get(), fd, 64 * 1024) != ARCHIVE_OK) {
    // The text belongs to the reader, so it is copied out before the return destroys the handle.
    error = ArchiveErrorText(reader.get());
    return nullptr;
  }
  return reader;
}

std::string ArchiveErrorText(struct archive* a) {
  const char* text = a ? archive_error_string(a) : nullptr;
  return text && *text ? text : "unknown archive error";
}

bool IsUtf8Name(const char* name) {
  if (!name) return false;
  // Malformed UTF-8 does not survive the trip: its bytes come back as U+FFFD.
  const std::string_view text(name);
  // A name of plain ASCII comes back unchanged and passes.
  return platform::Utf16ToUtf8(platform::Utf8ToUtf16(text)) == text;
}
