// Entry names from an archive as paths below the target folder: Windows separators, and every
// form of a name that would land outside.
#include <gtest/gtest.h>

#include "archive/entry_name.h"

namespace {

TEST(EntryName, SplitsIntoPlainComponentsOrRefuses) {
  struct Case { const char* name; std::vector<std::string> components; const char* refusal; };
  const Case cases[] = {
      {"bin/player.bin", {"bin", "player.bin"}, ""},
      {"bin\\skins\\dark.txt", {"bin", "skins", "dark.txt"}, ""},
      {"./bin//skins/", {"bin", "skins"}, ""},
      {"...", {"..."}, ""},
      {"a..b/..c", {"a..b", "..c"}, ""},
      {"", {}, "empty name"},
      {".", {}, "no file name"},
      {"./", {}, "no file name"},
      {"/etc/passwd", {}, "absolute path"},
      {"\\etc\\passwd", {}, "absolute path"},
      {"//server/share", {}, "absolute path"},
      {"../up.txt", {}, "path leaves the target folder"},
      {"..\\up.txt", {}, "path leaves the target folder"},
      {"bin/../../up.txt", {}, "path leaves the target folder"},
      {"bin\\..", {}, "path leaves the target folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EntryPath path = SplitEntryName(c.name);
    EXPECT_EQ(path.components, c.components);
    EXPECT_EQ(path.refusal, c.refusal);
  }
  // The system would see the name only up to the NUL ("..", "/etc").
  for (const std::string_view name :
       {std::string_view("..\0x/escaped", 12), std::string_view("ok/\0", 4),
        std::string_view("/etc\0rel", 8)}) {
    EXPECT_EQ(SplitEntryName(name).refusal, "name holds a NUL");
    EXPECT_TRUE(SplitEntryName(name).components.empty());
  }
}

}  // namespace
