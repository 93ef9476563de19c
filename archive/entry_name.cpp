/*
 * Splits an archive's entry name into plain components, or sets a refusal and returns no
 * components.
 */
#include "archive/entry_name.h"

#include <algorithm>

EntryPath SplitEntryName(std::string_view name) {
  EntryPath path;
  if (name.empty()) {
    path.refusal = "empty name";
    return path;
  }
  // The system would end the name at a NUL: what it names is not what was checked.
  if (name.find('\0') != std::string_view::npos) {
    path.refusal = "name holds a NUL";
    return path;
  }
  std::string text(name);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  if (text.front() == '/') {
    path.refusal = "absolute path";
    return path;
  }
  std::size_t start = 0;
  while (start <= text.size()) {
    // The last component has no slash, so the end of the text stands in: "a//./b" gives "a" and
    // "b".
    const std::size_t slash = std::min(text.find('/', start), text.size());
    const std::string component = text.substr(start, slash - start);
    start = slash + 1;
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      // Components already collected are dropped, so "a/../b" leaves no usable "a" behind.
      path.components.clear();
      path.refusal = "path leaves the target folder";
      return path;
    }
    path.components.push_back(component);
  }
  if (path.components.empty()) path.refusal = "no file name";
  return path;
}
