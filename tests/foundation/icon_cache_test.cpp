/*
 * Drives RefreshDesktopIconCache against a temporary registry and a fake clock. The fixture's
 * listener reads the stored icon size back during each setting-change broadcast and records it
 * with the current tick in seen_. The tests can then compare what was stored at the first
 * broadcast (the bumped size) with what was stored at the second (the original state). The
 * listener is installed before each test body, so a refresh cannot go unrecorded unless a test
 * swaps the listener.
 */
#include "foundation/icon_cache.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/registry_store.h"
#include "platform/win_error.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_home.h"

namespace {

namespace reg = platform::reg;

// What the value held at each broadcast, and when it came.
struct Seen {
  std::optional<std::string> value;
  std::uint32_t tick;
};

class IconCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSettingChangeListener([this](std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
      EXPECT_EQ(message, kWmWinIniChange);
      EXPECT_EQ(wParam, kSpiSetIconMetrics);
      EXPECT_EQ(lParam, 0);
      seen_.push_back({Value(), clock_.now()});
    });
  }
  // The listener captures this, so it must be dropped before the fixture is destroyed.
  void TearDown() override { SetSettingChangeListener({}); }

  void MakeKey() {
    platform::RegKey key;
    ASSERT_EQ(reg::Create(HKEY_CURRENT_USER, kWindowMetricsKey, platform::RegView::Native, key), 0u);
  }
  // A failed ASSERT returns from this helper only; the test that called it carries on. The length
  // is passed explicitly so that NUL bytes inside the string reach the registry.
  void Store(const std::string& bytes, std::uint32_t type = REG_SZ) {
    platform::RegKey key;
    ASSERT_EQ(reg::Create(HKEY_CURRENT_USER, kWindowMetricsKey, platform::RegView::Native, key), 0u);
    ASSERT_EQ(reg::SetValue(key, kShellIconSizeValue, type, bytes.data(), bytes.size()), 0u);
  }
  // The value's bytes, or nothing when the value (or its key) is absent.
  static std::optional<std::string> Value() {
    platform::RegKey key;
    if (reg::Open(HKEY_CURRENT_USER, kWindowMetricsKey, platform::RegAccess::Read,
                  platform::RegView::Native, key) != 0)
      return std::nullopt;
    std::vector<std::uint8_t> data;
    if (reg::QueryValue(key, kShellIconSizeValue, nullptr, &data) != 0) return std::nullopt;
    return std::string(data.begin(), data.end());
  }
  static bool KeyExists() {
    platform::RegKey key;
    return reg::Open(HKEY_CURRENT_USER, kWindowMetricsKey, platform::RegAccess::Read,
                     platform::RegView::Native, key) == 0;
  }

  testsupport::TempHome home_;
  testsupport::FakeClock clock_;
  std::vector<Seen> seen_;
};

// The bump adds one to the number before the first NUL: "4\0" followed by "99" gives 5. Text that
// is no number, and zero, count as 32, hence 33.
TEST_F(IconCacheTest, BumpsTheSizeAndPutsItBack200MsLater) {
  const struct {
    const char* name;
    std::string stored;
    std::string bumped;
  } cases[] = {
      {"48", "48", "49"},
      {"stored with its NUL", std::string("48\0", 3), "49"},
      {"bytes after the NUL are not the number", std::string("4\0" "99", 4), "5"},
      {"not a number", "abc", "33"},
      {"zero", "0", "33"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    seen_.clear();
    Store(c.stored);
    RefreshDesktopIconCache();
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_EQ(seen_[0].value, c.bumped);
    EXPECT_EQ(seen_[1].value, c.stored);  // as it was, bytes and all
    EXPECT_EQ(seen_[1].tick - seen_[0].tick, kIconRefreshPauseMs);
  }
}

TEST_F(IconCacheTest, AnAbsentValueIsRemovedAgainAndAMissingKeyNotMade) {
  MakeKey();
  // With the key present but no value, the bump starts from 32 as well. Restoring then means
  // deleting the value, not writing an empty one.
  RefreshDesktopIconCache();
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[0].value, "33");
  EXPECT_EQ(seen_[1].value, std::nullopt);

  seen_.clear();
  const testsupport::TempHome fresh;  // a new hive: no key at all
  RefreshDesktopIconCache();
  EXPECT_EQ(seen_.size(), 2u);  // broadcast all the same
  EXPECT_FALSE(KeyExists());
}

TEST_F(IconCacheTest, TheValueIsPutBackWhenTheBroadcastThrows) {
  Store("48");
  SetSettingChangeListener([](std::uint32_t, std::uintptr_t, std::intptr_t) {
    // Throws only while the bumped size is stored, which is during the first broadcast. The
    // original must therefore be restored on the exception path too.
    if (Value() == "49") throw std::runtime_error("listener failed");
  });
  EXPECT_THROW(RefreshDesktopIconCache(), std::runtime_error);
  EXPECT_EQ(Value(), "48");
}

}  // namespace
