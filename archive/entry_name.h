// Archive entry names as paths below the target folder. Names come from the archive, that is
// from outside: a name that could leave the target folder is refused, never repaired.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct EntryPath {
  std::vector<std::string> components;  // each one plain name: not empty, ".", ".." or with "/"
  std::string refusal;                  // why the name is refused; empty when it is not
};

// "\" counts as "/" (names made on Windows); empty and "." components are dropped. Refused:
// an empty name, one holding a NUL, an absolute one ("/..." or "//..."), any ".." component,
// and a name left with no component at all.
EntryPath SplitEntryName(std::string_view name);
