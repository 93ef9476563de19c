// The embedded resource table: every file of resources/ is there byte for byte under its type and
// id, lookups ignore the case of the type, and an overlay replaces and adds resources.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "platform/resources.h"
#include "platform/resources_table.h"
#include "tests/support/temp_home.h"

namespace platform::detail {
extern const ResourceTable kOverlayProbeTable;  // resources/ through tests/platform/fixtures/resource_overlay
}

namespace {

namespace fs = std::filesystem;
using platform::FindResource;
using platform::detail::FindResourceIn;
using platform::detail::kOverlayProbeTable;

const fs::path kResources = fs::path(PELMOR_SOURCE_DIR) / "resources";
const fs::path kOverlayFixture =
    fs::path(PELMOR_SOURCE_DIR) / "tests/platform/fixtures/resource_overlay";

std::string AsText(const std::optional<std::span<const std::uint8_t>>& bytes) {
  return bytes ? std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size())
               : std::string("<none>");
}

bool OverlayConfigured() { return std::string(PELMOR_RESOURCE_OVERLAY_DIR).size() > 0; }

// Compares every resource file below `folder` with the table; returns how many there were.
int ExpectFolderEmbedded(const fs::path& folder) {
  const std::regex name("([a-z0-9_]+)/([0-9]+)(\\.[^/]*)?");
  int count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string rel = fs::relative(entry.path(), folder).generic_string();
    std::smatch m;
    if (!entry.is_regular_file() || !std::regex_match(rel, m, name)) continue;
    SCOPED_TRACE(rel);
    EXPECT_EQ(AsText(FindResource(m[1].str(), std::stoi(m[2].str()))),
              testsupport::ReadFileBytes(entry.path()));
    ++count;
  }
  return count;
}

TEST(Resources, EveryFileOfTheFolderIsEmbeddedByteForByte) {
  if (OverlayConfigured()) {
    // This build's own overlay: each of its files is what the table holds.
    EXPECT_GE(ExpectFolderEmbedded(fs::path(PELMOR_SOURCE_DIR) / PELMOR_RESOURCE_OVERLAY_DIR), 1);
    return;
  }
  EXPECT_GE(ExpectFolderEmbedded(kResources), 5);  // the version texts and strings at least
}

TEST(Resources, KnownTextsAndLookupRules) {
  if (OverlayConfigured()) GTEST_SKIP() << "this build replaces resources through an overlay";
  EXPECT_EQ(AsText(FindResource("txt", 503)), "12.1.0.8 official (13/06/2023)");
  EXPECT_EQ(AsText(FindResource("string", 1500)), "official");

  // The type matches without regard to case; the span is the same bytes.
  auto lower = FindResource("xml", 501);
  ASSERT_TRUE(lower);
  for (const char* type : {"XML", "Xml", "xML"}) {
    auto other = FindResource(type, 501);
    ASSERT_TRUE(other) << type;
    EXPECT_EQ(other->data(), lower->data()) << type;
    EXPECT_EQ(other->size(), lower->size()) << type;
  }

  struct Missing { const char* type; int id; };
  for (Missing m : {Missing{"xml", 500}, Missing{"xml", -501}, Missing{"txt", 501},
                    Missing{"xm", 501}, Missing{"xmll", 501}, Missing{"", 501}}) {
    EXPECT_FALSE(FindResource(m.type, m.id)) << m.type << " " << m.id;
  }
}

TEST(Resources, OverlayReplacesSameTypeAndIdAndAddsNewOnes) {
  // Replaced: a tree file (with a zero-padded id in the overlay) and a generated manifest.
  EXPECT_EQ(AsText(FindResourceIn(kOverlayProbeTable, "txt", 503)),
            testsupport::ReadFileBytes(kOverlayFixture / "txt/0503.txt"));
  EXPECT_EQ(AsText(FindResourceIn(kOverlayProbeTable, "xml", 501)),
            testsupport::ReadFileBytes(kOverlayFixture / "xml/501.xml"));
  // Added.
  EXPECT_EQ(AsText(FindResourceIn(kOverlayProbeTable, "probe", 7)), "added");
  // Untouched: the same bytes as the build's own table.
  for (auto [type, id] : {std::pair{"xml", 502}, std::pair{"txt", 504}, std::pair{"string", 103}}) {
    EXPECT_EQ(AsText(FindResourceIn(kOverlayProbeTable, type, id)), AsText(FindResource(type, id)))
        << type << " " << id;
  }
  if (!OverlayConfigured()) {
    EXPECT_FALSE(FindResource("probe", 7));
    EXPECT_NE(AsText(FindResource("xml", 501)), AsText(FindResourceIn(kOverlayProbeTable, "xml", 501)));
  }
}

}  // namespace
