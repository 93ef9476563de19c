/*
 * Checks functions that work on path text alone, so none of the paths has to exist. The functions
 * differ on whether a backslash separates parts, on what happens when nothing is found and on
 * whether an argument is changed in place; the paired cases pin down those differences.
 */
#include "foundation/libutilosm/path_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace libutilosm;

// The marker text shows whether the call wrote to the buffer at all. A size below 260 pretends the
// buffer is smaller than it is; a larger one would overstate it.
std::string DirectoryPart(const char* path, int* length = nullptr, std::size_t size = 260) {
  char buffer[260] = "untouched";
  const int got = GetDirectoryPart(path, buffer, size);
  if (length) *length = got;
  return buffer;
}

TEST(UtilosmPathNames, PartsOfAPath) {
  int length = 0;
  EXPECT_EQ(DirectoryPart("c:/a/b.txt", &length), "c:/a/");
  EXPECT_EQ(length, 5);
  EXPECT_EQ(DirectoryPart("c:\\a\\b.txt"), "c:\\a\\");
  EXPECT_EQ(DirectoryPart("c:/a\\b.txt"), "c:/");  // once the path holds a "/", only it counts
  EXPECT_EQ(DirectoryPart("plain", &length), "");
  EXPECT_EQ(length, 0);
  // The result is still 5, the length that would have been needed, so a caller has to compare it
  // with its buffer size before using the text.
  EXPECT_EQ(DirectoryPart("/a/b/", &length, 4), "untouched");  // does not fit: not copied
  EXPECT_EQ(length, 5);

  char name[260] = {};
  EXPECT_EQ(GetFileNamePart("c:\\a\\b.txt", name, sizeof name), 10);  // "\" is no separator here
  EXPECT_STREQ(name, "c:\\a\\b.txt");
  EXPECT_EQ(GetFileNamePart("/a/b/", name, sizeof name), 0);
  EXPECT_STREQ(name, "");

  // Unlike GetDirectoryPart, this one cuts at the last separator of either kind, so "c:/a\\b.txt"
  // keeps "a\\". Without a separator it leaves the output as it was.
  const struct {
    const char* path;
    const char* part;
  } cases[] = {{"c:\\a\\b.txt", "c:\\a\\"}, {"c:/a\\b.txt", "c:/a\\"}, {"", "kept"}, {"name", "kept"}};
  for (const auto& c : cases) {
    std::string out = "kept";
    DirectoryPartOf(c.path, out);
    EXPECT_EQ(out, c.part) << c.path;
  }

  std::string stem, extension;
  // The split is at the last dot, and the dot stays with the extension. Here a backslash does
  // separate, as the README case shows.
  SplitFileName("/x/archive.tar.gz", stem, extension);
  EXPECT_EQ(stem, "archive.tar");
  EXPECT_EQ(extension, ".gz");
  SplitFileName("c:\\dir\\README", stem, extension);
  EXPECT_EQ(stem, "README");
  EXPECT_EQ(extension, "");
  EXPECT_EQ(GetStemUtf8("/a/f\xC3\xBCr.txt"), "f\xC3\xBCr");
  EXPECT_EQ(GetExtensionUtf8("/a/f\xC3\xBCr.txt"), ".txt");
}

TEST(UtilosmPathNames, SeparatorsAndJoins) {
  // A drive letter needs a separator after its colon, so "c:x" is relative. Leading blanks are
  // skipped, and a single leading backslash isn't enough.
  const struct {
    const char* path;
    bool absolute;
  } cases[] = {{"c:/x", true},  {"C:\\x", true}, {"//server/share", true}, {"\\\\server", true},
               {"/usr/bin", true}, {"  c:/x", true}, {"c:x", false}, {"rel/x", false}, {"/\\", true},
               {"\\x", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(IsAbsolutePath(c.path), c.absolute) << c.path;

  std::string slashed;
  EXPECT_EQ(SlashToBackslashString("a/b/c", slashed), 2);
  EXPECT_EQ(slashed, "a\\b\\c");
  EXPECT_EQ(NormalizePath(std::string("a\\b/c\\")), "a/b/c/");
  EXPECT_EQ(Utf8PathToBackslash("a/\xC3\xBC"), "a\\\xC3\xBC");
  // C0 AF is an overlong form of "/", which strict UTF-8 forbids; the whole path is refused and
  // not just those bytes.
  EXPECT_EQ(Utf8PathToSlashCopy("a\\\xC0\xAF"), "");  // not UTF-8

  // The first argument is extended in place and also returned. A slash is added only if the folder
  // has no separator at its end, and an empty folder gets none, which would otherwise turn "b"
  // into "/b".
  std::string folder = "/a";
  EXPECT_EQ(JoinPath(folder, "b"), "/a/b");
  EXPECT_EQ(folder, "/a/b");
  std::string backslashed = "c:\\a\\";
  EXPECT_EQ(JoinPath(backslashed, "b"), "c:\\a\\b");
  std::string empty;
  EXPECT_EQ(JoinPath(empty, "b"), "b");

  // A final backslash is replaced, not followed by a slash, and an empty text becomes the root
  // "/".
  for (const auto& [in, out] : {std::pair{"c:\\a\\", "c:\\a/"}, std::pair{"/a/", "/a/"},
                                std::pair{"/a", "/a/"}, std::pair{"", "/"}}) {
    std::string text = in;
    EnsureTrailingSlash(text);
    EXPECT_EQ(text, out) << in;
  }
}

TEST(UtilosmPathNames, SanitizedNames) {
  // Each forbidden character becomes one blank; true also trims the ends. SanitizePath uses "_"
  // instead and spares the separators and the drive's colon: "x<y>:z" becomes "x_y__z".
  EXPECT_EQ(SanitizeFileName("a<b>c:d|e?.txt", false), "a b c d e .txt");
  EXPECT_EQ(SanitizeFileName("  \x01name\t ", true), "name");  // the control byte became a blank
  EXPECT_EQ(SanitizeFileName("f\xC3\xBCr $%'-_@{}()~!#&.", false), "f\xC3\xBCr $%'-_@{}()~!#&.");
  EXPECT_EQ(SanitizePath("c:/a b/x<y>:z"), "c:/a b/x_y__z");
  EXPECT_EQ(SanitizePath("c:\\dir\\f*"), "c:\\dir\\f_");
  std::string longName;
  EXPECT_EQ(GetLongPathName("/a/b", longName), 4);
  EXPECT_EQ(longName, "/a/b");
}

}  // namespace
