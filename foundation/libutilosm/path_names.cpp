/*
 * Cuts, joins, converts and cleans path texts without touching the file system. Parts are cut as
 * views and copied out last; for a caller's buffer CopyIfFits does this and reports the length
 * whether or not it copied. The functions differ in what they take for a separator: SplitFileName
 * also cuts at ":", GetFileNamePart only at "/", so one cannot stand in for the other. The UTF-8
 * conversions check the text first and give an empty result when it is invalid.
 */
#include "foundation/libutilosm/path_names.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "foundation/libutilosm/text_utils.h"

namespace libutilosm {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

void Replace(char* text, char from, char to) {
  if (!text) return;
  for (char* c = text; *c; ++c) {
    if (*c == from) *c = to;
  }
}

// Copies `part` with its terminator when it fits the buffer; its length either way.
int CopyIfFits(std::string_view part, char* buffer, std::size_t size) {
  // One byte is reserved for the terminator: a part of 4 bytes needs a size of 5. Otherwise the
  // buffer keeps its old content, which the caller recognizes by a returned length not below the
  // size.
  if (buffer && part.size() < size) {
    std::copy(part.begin(), part.end(), buffer);  // an empty part may have no data at all
    buffer[part.size()] = '\0';
  }
  return static_cast<int>(part.size());
}

// The last part of a path, after "/", "\" or a drive's ":".
std::string_view LastPart(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\:");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

bool IsAlnumAscii(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

void SplitFileName(const char* path, std::string& name, std::string& extension) {
  const std::string_view last = LastPart(path ? path : "");
  // Only the last part is searched, so a dot in a folder's name does not count. "a.tar.gz" gives
  // "a.tar" and ".gz"; ".profile" gives an empty name and the extension ".profile".
  const std::size_t dot = last.find_last_of('.');
  name = std::string(last.substr(0, dot));
  extension = dot == std::string_view::npos ? std::string() : std::string(last.substr(dot));
}

bool IsAbsolutePath(const char* path) {
  if (!path) return false;
  std::string copy = path;
  TrimBufferInPlace(copy.data());
  // The trimming moves the terminator but not the string's own size, which has to follow or the
  // length tests below would count stale bytes.
  copy.resize(std::strlen(copy.c_str()));
  if (copy.size() >= 3 && copy[1] == ':' && IsSeparator(copy[2])) return true;
  // Accepts "\\host" and "//host". A single leading "\" is not absolute, while a single "/" passes
  // the last test.
  if (copy.size() >= 2 && IsSeparator(copy[0]) && copy[0] == copy[1]) return true;
  return !copy.empty() && copy[0] == '/';
}

char PathSeparator() { return '\\'; }
char AltPathSeparator() { return '/'; }

int SlashToBackslashString(const char* text, std::string& out) {
  out = text ? text : "";
  return SlashToBackslashString(out);
}

int SlashToBackslashString(std::string& text) {
  int count = 0;
  for (char& c : text) {
    if (c == '/') {
      c = '\\';
      ++count;
    }
  }
  return count;
}

void BackslashToSlashInPlace(char* text) { Replace(text, '\\', '/'); }
void SlashToBackslashInPlace(char* text) { Replace(text, '/', '\\'); }

// A "\" byte never occurs inside a UTF-8 sequence, so replacing bytes is the same as replacing
// characters.
void NormalizePath(char* path) { BackslashToSlashInPlace(path); }

std::string NormalizePath(const std::string& path) {
  std::string copy = path;
  for (char& c : copy) {
    if (c == '\\') c = '/';
  }
  return copy;
}

void Utf8PathToSlash(std::string& path) { path = Utf8PathToSlashCopy(path); }

std::string Utf8PathToSlashCopy(const std::string& path) {
  return IsValidUtf8(path) ? NormalizePath(path) : std::string();
}

std::string Utf8PathToBackslash(const std::string& path) {
  if (!IsValidUtf8(path)) return {};
  std::string copy = path;
  SlashToBackslashString(copy);
  return copy;
}

std::string JoinPath(std::string& folder, const std::string& name) {
  // An empty folder gets no "/", as that would turn a relative name into one at the root. "a\" and
  // "b" give "a\b", the separator being kept as it is.
  if (!folder.empty() && !IsSeparator(folder.back())) folder += '/';
  folder += name;
  return folder;
}

int GetDirectoryPart(const char* path, char* buffer, std::size_t size) {
  const std::string_view text = path ? path : "";
  // One kind of separator is chosen for the whole text: "a\b/c\d" holds a "/", so the result is
  // "a\b/" and the later "\" is ignored.
  const char separator = text.find('/') != std::string_view::npos ? '/' : '\\';
  const std::size_t cut = text.find_last_of(separator);
  // The empty part still terminates the buffer, so the caller reads "" and not old content.
  if (cut == std::string_view::npos) return CopyIfFits({}, buffer, size);
  return CopyIfFits(text.substr(0, cut + 1), buffer, size);
}

int GetFileNamePart(const char* path, char* buffer, std::size_t size) {
  const std::string_view text = path ? path : "";
  const std::size_t cut = text.find_last_of('/');
  return CopyIfFits(cut == std::string_view::npos ? text : text.substr(cut + 1), buffer, size);
}

void DirectoryPartOf(const std::string& path, std::string& out) {
  const std::size_t cut = path.find_last_of("/\\");
  // The new text is built before it is assigned, so `path` and `out` may be the same string.
  if (cut != std::string::npos) out = path.substr(0, cut + 1);
}

void EnsureTrailingSlash(std::string& path) {
  if (!path.empty() && path.back() == '\\')
    path.back() = '/';
  else if (path.empty() || path.back() != '/')
    path += '/';
}

// The size test keeps the root: "a//" becomes "a" and "///" becomes "/".
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool IsFileNameChar(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // Bytes from 128 up pass so that UTF-8 sequences stay whole. NUL is excluded by hand because
  // strchr would find it as the list's terminator.
  return byte >= 128 || IsAlnumAscii(byte) ||
         (c != '\0' && std::strchr("$%'-_@{}()~!#&. ", c) != nullptr);
}

std::string SanitizeFileName(const std::string& name, bool trim) {
  std::string out = name.substr(0, name.find('\0'));
  for (char& c : out) {
    if (!IsFileNameChar(c)) c = ' ';
  }
  // Trimming comes after the replacement, so a blank that stands for a disallowed last character
  // goes too: "name?" becomes "name".
  if (trim) {
    TrimBufferInPlace(out.data());
    out.resize(std::strlen(out.c_str()));
  }
  return out;
}

std::string SanitizePath(const std::string& path) {
  std::string out = path.substr(0, path.find('\0'));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    // The index test admits a drive's colon only: "C:\a:b*" becomes "C:\a_b_".
    if (IsFileNameChar(c) || IsSeparator(c) || (c == ':' && i == 1)) continue;
    out[i] = '_';
  }
  return out;
}

int GetLongPathName(const char* path, std::string& out) {
  out = path ? path : "";
  return static_cast<int>(out.size());
}

std::string GetStemUtf8(const std::string& path) {
  std::string name, extension;
  SplitFileName(path.c_str(), name, extension);
  return name;
}

std::string GetExtensionUtf8(const std::string& path) {
  std::string name, extension;
  SplitFileName(path.c_str(), name, extension);
  return extension;
}

}  // namespace libutilosm
