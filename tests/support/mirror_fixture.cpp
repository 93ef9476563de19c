/*
 * Builds file contents with their MD5 digests, turns them into a download manifest, and serves the
 * same file from a set of local HTTP(S) servers. A payload goes through SpecFor into a spec whose
 * fields can still be altered before ManifestXml writes it out. MirrorFarm writes the payload to
 * disk once and its mirrors read that one file, so mirrors must be added before Urls can list them
 * for a manifest.
 */
#include "tests/support/mirror_fixture.h"

#include <openssl/evp.h>

#include <random>
#include <stdexcept>

#include "tests/support/temp_home.h"

namespace testsupport {

std::string Md5Upper(const std::string& bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &length, EVP_md5(), nullptr);
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned i = 0; i < length; ++i) {
    text += kDigits[md[i] >> 4];
    text += kDigits[md[i] & 15];
  }
  return text;
}

TestPayload MakePayload(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  std::mt19937 random(seed);
  // Each 32-bit word fills four bytes, lowest first, and the inner bound cuts the last word short:
  // size 10 takes three words and uses two bytes of the third. The same seed gives the same bytes
  // on every platform.
  for (std::size_t i = 0; i < size; i += 4) {
    const std::uint32_t word = random();
    for (std::size_t k = 0; k < 4 && i + k < size; ++k) {
      bytes[i + k] = static_cast<char>(word >> (8 * k));
    }
  }
  return PayloadOf(std::move(bytes));
}

TestPayload PayloadOf(std::string bytes) {
  TestPayload payload;
  payload.bytes = std::move(bytes);
  payload.md5 = Md5Upper(payload.bytes);
  // The last block may be short: 2.5 MiB gives three digests, the third over 512 KiB. Empty input
  // gives a whole digest and no block digests.
  for (std::size_t at = 0; at < payload.bytes.size(); at += 1048576) {
    payload.blockMd5.push_back(Md5Upper(payload.bytes.substr(at, 1048576)));
  }
  return payload;
}

ManifestSpec SpecFor(const TestPayload& payload, std::vector<std::string> urls) {
  ManifestSpec spec;
  spec.size = static_cast<std::int64_t>(payload.bytes.size());
  spec.urls = std::move(urls);
  spec.fileHash = payload.md5;
  spec.blockHashes = payload.blockMd5;
  return spec;
}

std::string ManifestXml(const ManifestSpec& spec) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<download size=\"" +
                    std::to_string(spec.size) + "\" name=\"57_12108/setup.exe\" version=\"" +
                    spec.version + "\">\n  <url size=\"" + std::to_string(spec.urls.size()) +
                    "\">\n";
  for (std::size_t i = 0; i < spec.urls.size(); ++i) {
    xml += "    <item_" + std::to_string(i) + " value=\"" + spec.urls[i] + "\"/>\n";
  }
  // The count is one more than the blocks because item_0 holds the whole file's digest, which
  // shifts block j to item_(j+1).
  xml += "  </url>\n  <hash size=\"" + std::to_string(spec.blockHashes.size() + 1) + "\">\n";
  xml += "    <item_0 value=\"" + spec.fileHash + "\"/>\n";
  for (std::size_t j = 0; j < spec.blockHashes.size(); ++j) {
    xml += "    <item_" + std::to_string(j + 1) + " value=\"" + spec.blockHashes[j] + "\"/>\n";
  }
  xml += "  </hash>\n</download>\n";
  return xml;
}

MirrorFarm::MirrorFarm(const std::filesystem::path& root, const TestPayload& payload,
                       std::string name)
    : root_(root), name_(std::move(name)) {
  const auto file = root_ / "download" / name_;
  std::filesystem::create_directories(file.parent_path());
  WriteFileBytes(file, payload.bytes);
}

MirrorFarm::~MirrorFarm() {
  for (auto& mirror : mirrors_) mirror->Stop();
}

MirrorServer& MirrorFarm::Add(int host, const MirrorFaults& faults, const std::string& cert,
                              const std::string& key, std::shared_ptr<std::atomic<int>> sharedCorruptions) {
  MirrorOptions options;
  options.sharedCorruptions = std::move(sharedCorruptions);
  options.address = "127.0.0." + std::to_string(host);
  options.root = root_.string();
  options.certFile = cert;
  options.keyFile = key;
  options.faults = faults;
  auto mirror = std::make_unique<MirrorServer>();
  std::string error;
  // A failed start throws before the mirror joins the list, so the indexes used by At and Url
  // cover running mirrors only.
  if (!mirror->Start(options, &error)) throw std::runtime_error("mirror: " + error);
  mirrors_.push_back(std::move(mirror));
  // The list holds pointers, so this reference stays valid when later calls grow it.
  return *mirrors_.back();
}

std::string MirrorFarm::Url(std::size_t index) const {
  return mirrors_.at(index)->BaseUrl() + "/download/" + name_;
}

std::vector<std::string> MirrorFarm::Urls() const {
  std::vector<std::string> urls;
  for (std::size_t i = 0; i < mirrors_.size(); ++i) urls.push_back(Url(i));
  return urls;
}

}  // namespace testsupport
