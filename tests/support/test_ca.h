// A throw-away certificate authority made with the openssl command: one CA and one server
// certificate whose IP SANs cover 127.0.0.1 to 127.0.0.9 (and "localhost").
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

class TestCa {
 public:
  // Makes the files in `folder` with the make-test-ca script of the source tree; false (with
  // the openssl output in `error`) when it fails.
#ifdef PELMOR_SOURCE_DIR
  bool Make(const std::filesystem::path& folder, std::string* error = nullptr) {
    return MakeWith(std::string(PELMOR_SOURCE_DIR) + "/tools/test-ca/make-test-ca", folder, error);
  }
#endif
  bool MakeWith(const std::string& script, const std::filesystem::path& folder, std::string* error);
  std::string CaFile() const { return (folder_ / "ca.pem").string(); }
  std::string CertFile() const { return (folder_ / "server.pem").string(); }
  std::string KeyFile() const { return (folder_ / "server.key").string(); }

 private:
  std::filesystem::path folder_;
};

}  // namespace testsupport
