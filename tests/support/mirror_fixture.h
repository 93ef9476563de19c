// Test payloads, their manifests and a set of loopback mirrors serving them.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/mirror_server.h"

namespace testsupport {

std::string Md5Upper(const std::string& bytes);

struct TestPayload {
  std::string bytes;
  std::string md5;
  std::vector<std::string> blockMd5;  // one per 1 MiB block
};

// Pseudo-random bytes from `seed`, with their whole and block digests.
TestPayload MakePayload(std::size_t size, std::uint32_t seed = 1);
// The given bytes with their whole and block digests.
TestPayload PayloadOf(std::string bytes);

struct ManifestSpec {
  std::int64_t size = 0;
  std::string version = "1";
  std::vector<std::string> urls;
  std::string fileHash;
  std::vector<std::string> blockHashes;
};

ManifestSpec SpecFor(const TestPayload& payload, std::vector<std::string> urls);
std::string ManifestXml(const ManifestSpec& spec);

// Mirrors on 127.0.0.2, .3, ... serving one payload under "/download/<name>".
class MirrorFarm {
 public:
  MirrorFarm(const std::filesystem::path& root, const TestPayload& payload,
             std::string name = "57_12108_abcdef12/setup.exe");
  ~MirrorFarm();

  // Starts a mirror on 127.0.0.<host>; TLS when cert and key are given. Mirrors given the
  // same `sharedCorruptions` counter share one corrupt-count budget.
  MirrorServer& Add(int host, const MirrorFaults& faults = {}, const std::string& cert = {},
                    const std::string& key = {},
                    std::shared_ptr<std::atomic<int>> sharedCorruptions = nullptr);
  MirrorServer& At(std::size_t index) { return *mirrors_.at(index); }
  std::string Url(std::size_t index) const;
  std::vector<std::string> Urls() const;
  const std::filesystem::path& Root() const { return root_; }
  const std::string& Name() const { return name_; }

 private:
  std::filesystem::path root_;
  std::string name_;
  std::vector<std::unique_ptr<MirrorServer>> mirrors_;
};

}  // namespace testsupport
