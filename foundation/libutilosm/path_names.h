// The library's path texts: splitting, joining, separators and names. Narrow paths are UTF-8
// (the "ANSI" code page here) and use "/"; "\" is turned into "/" where the library says so.
// Functions that fill a caller's buffer copy only what fits with its terminator.
#pragma once

#include <cstddef>
#include <string>

namespace libutilosm {

// The file name without its extension, and the extension with its dot, of a path ("/", "\"
// and ":" end folder parts).
void SplitFileName(const char* path, std::string& name, std::string& extension);
// After trimming a copy: "X:" followed by a separator, two equal separators (a network path),
// or, the root of this system, one leading "/".
bool IsAbsolutePath(const char* path);
char PathSeparator();     // "\"
char AltPathSeparator();  // "/"

// Every "/" becomes "\"; the number replaced.
int SlashToBackslashString(const char* text, std::string& out);
int SlashToBackslashString(std::string& text);
void BackslashToSlashInPlace(char* text);
void SlashToBackslashInPlace(char* text);
// Every "\" becomes "/".
void NormalizePath(char* path);
std::string NormalizePath(const std::string& path);
// The same on UTF-8 text; text that is not valid UTF-8 gives an empty result.
void Utf8PathToSlash(std::string& path);
std::string Utf8PathToSlashCopy(const std::string& path);
std::string Utf8PathToBackslash(const std::string& path);

// `folder` + "/" (unless it is empty or ends in a separator) + `name`; `folder` changes too.
std::string JoinPath(std::string& folder, const std::string& name);
// Up to and including the last "/" (the last "\" when the path holds no "/"), copied into the
// buffer when it fits; its length. 0 for a path without a separator.
int GetDirectoryPart(const char* path, char* buffer, std::size_t size);
// After the last "/" ("\" does not count), copied when it fits; its length.
int GetFileNamePart(const char* path, char* buffer, std::size_t size);
// Up to and including the later of the last "/" and the last "\"; `out` stays as it was for an
// empty path or one without a separator.
void DirectoryPartOf(const std::string& path, std::string& out);
// A last "\" becomes "/", a last "/" stays, otherwise "/" is added; "" becomes "/".
void EnsureTrailingSlash(std::string& path);
// Every trailing "/" dropped; "/" itself stays.
std::string WithoutTrailingSlash(std::string path);

// A name for a file: ASCII letters and digits, "$%'-_@{}()~!#&. " and bytes of 128 and up stay,
// any other byte becomes a blank; with `trim`, blanks and control characters at the ends go.
std::string SanitizeFileName(const std::string& name, bool trim);
// The same for a whole path, a disallowed byte becoming "_"; "/", "\" and blanks stay, and ":"
// only as the second character.
std::string SanitizePath(const std::string& path);
bool IsFileNameChar(char c);
// This system has no short names: the path itself, and its length.
int GetLongPathName(const char* path, std::string& out);
// Of a UTF-8 path: the file name less its extension, and the extension with its dot.
std::string GetStemUtf8(const std::string& path);
std::string GetExtensionUtf8(const std::string& path);

}  // namespace libutilosm
