// The names of the engine's error codes and of a range's status.
#include <gtest/gtest.h>

#include "download/downloader.h"

namespace {

TEST(NamesTest, ErrorAndStatusNames) {
  IDownloader* d = nullptr;
  ASSERT_TRUE(CreateDownloader(&d));
  EXPECT_EQ(d->GetErrorName(), "NoError");
  delete d;
  EXPECT_STREQ(GetDownloadErrorName(DownloadErrorCode::CheckHashError), "CheckHashError");
  // A value with no name gives a null pointer, not an empty string.
  EXPECT_EQ(GetDownloadErrorName(static_cast<DownloadErrorCode>(22)), nullptr);
  // The index is the status's numeric value, so 2 must give "E_Status_Fail"; renumbering the enum
  // breaks the loop below.
  const char* expected[] = {"E_Status_Runing", "E_Status_StopByDispatch", "E_Status_Fail",
                            "E_Status_Succeed"};
  for (int i = 0; i < 4; ++i) {
    // The lookup takes a pointer, so the cast value needs a variable with an address.
    const E_Status status = static_cast<E_Status>(i);
    EXPECT_STREQ(GetItemStatusName(&status), expected[i]);
  }
  EXPECT_FALSE(CreateDownloader(nullptr));
}

}  // namespace
