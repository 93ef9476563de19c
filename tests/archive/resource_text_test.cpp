// Text resources of the setup and the process-wide unpack result.
#include <gtest/gtest.h>

#include "archive/resource_text.h"
#include "archive/unpack_result.h"
#include "platform/resources.h"
#include "platform/resources_table.h"

namespace platform::detail {
extern const ResourceTable kOverlayProbeTable;  // holds txt 9 (empty) and txt 10 ("before\0after")
}

namespace {

// The type is matched without regard to letter case and the id must exist under that type, which
// the next test checks from the other side.
TEST(LoadResourceText, ReadsTheVersionTextsAndManifests) {
  std::string text;
  ASSERT_TRUE(LoadResourceText(503, u"txt", text));
  // The raw lookup serves as the reference. Building the string from pointer and size makes the
  // comparison cover the length too, so a text cut short would fail.
  auto bytes = platform::FindResource("txt", 503);
  EXPECT_EQ(text, std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()));

  std::string upper;
  ASSERT_TRUE(LoadResourceText(501, u"XML", upper));
  EXPECT_TRUE(upper.starts_with("<?xml"));
  std::string lower;
  ASSERT_TRUE(LoadResourceText(501, u"xml", lower));
  EXPECT_EQ(upper, lower);
}

TEST(LoadResourceText, MissingResourceLeavesTheTextAlone) {
  struct Case { int id; const char16_t* type; };
  // Four ways to miss: no xml with id 500, id 503 that exists as txt but not as xml, a type that
  // has no such resource, and a null type, which must give false rather than be read.
  for (Case c : {Case{500, u"xml"}, Case{503, u"xml"}, Case{503, u"bitmap"}, Case{503, nullptr}}) {
    std::string text = "unchanged";
    EXPECT_FALSE(LoadResourceText(c.id, c.type, text)) << c.id;
    EXPECT_EQ(text, "unchanged");
  }
}

TEST(LoadResourceText, EmptyResourceGivesFalseAndTextEndsAtTheFirstZero) {
  using platform::detail::FindResourceIn;
  using platform::detail::kOverlayProbeTable;
  // LoadResourceText takes no table, so the test goes through the two steps that do work on a
  // given one: the lookup and the conversion to text.
  auto empty = FindResourceIn(kOverlayProbeTable, "txt", 9);
  ASSERT_TRUE(empty);  // embedded, with size 0
  EXPECT_EQ(empty->size(), 0u);
  std::string text = "unchanged";
  EXPECT_FALSE(ResourceBytesToText(empty, text));
  EXPECT_EQ(text, "unchanged");

  auto withZero = FindResourceIn(kOverlayProbeTable, "txt", 10);
  ASSERT_TRUE(withZero);
  // 6 letters of "before", the zero and 5 letters of "after" make 12 bytes. The lookup keeps them
  // all; only the conversion stops at the zero.
  EXPECT_EQ(withZero->size(), 12u);
  EXPECT_TRUE(ResourceBytesToText(withZero, text));
  EXPECT_EQ(text, "before");
}

TEST(UnpackResult, NamesOfTheCodes) {
  struct Case { int code; const char* name; };
  // Codes 10000 to 10008 and 0 have names. Others come back as decimal text: 10009 is the first
  // number past the named range, and -13 keeps its sign.
  const Case kCases[] = {
      {0, "NoError"},          {10000, "PointNull"},      {10001, "SetupFileError"},
      {10002, "DirWriteError"}, {10003, "MallocBrror"},   {10004, "InstallFileError"},
      {10005, "OpenFileError"}, {10006, "OffsetError"},   {10007, "ReadFileError"},
      {10008, "UnzipFileError"}, {2, "2"},                {10009, "10009"},
      {-13, "-13"},
  };
  for (const Case& c : kCases) EXPECT_EQ(UnpackErrorName(c.code), c.name) << c.code;
}

// The result belongs to the process, so the first three checks hold only while no earlier test in
// it has stored something. For the same reason the test puts code and path back at its end.
TEST(UnpackResult, StartsClearAndKeepsWhatTheUnpackerStored) {
  EXPECT_EQ(GetUnpackErrorCode(), 0);
  EXPECT_EQ(GetUnpackErrorName(), "NoError");
  EXPECT_EQ(GetUnpackProgramPath(), u"");

  SetUnpackErrorCode(2);  // a failed open: the runtime library's error number
  SetUnpackProgramPath(u"/opt/Pelmor 12");
  EXPECT_EQ(GetUnpackErrorName(), "2");
  EXPECT_EQ(GetUnpackProgramPath(), u"/opt/Pelmor 12");
  SetUnpackErrorCode(0);
  SetUnpackProgramPath(u"");
}

}  // namespace
