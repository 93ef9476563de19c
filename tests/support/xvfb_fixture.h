// A test on a private Xvfb: skipped where Xvfb is not installed, the window system on it for
// the test's length, and a second client to it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/window_xvfb.h"

namespace testsupport {

class XvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    session_ = std::make_unique<XvfbSession>();
    ASSERT_TRUE(session_->ok());
    client_ = &session_->client();
  }
  void TearDown() override { session_.reset(); }

  std::unique_ptr<XvfbSession> session_;
  XClient* client_ = nullptr;
};

}  // namespace testsupport
