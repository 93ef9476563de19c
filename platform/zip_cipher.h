// The traditional PKWARE stream cipher of ZIP entries. Debian's libminizip carries it too, but
// reads zlib's 32-bit CRC table through a pointer to longs, which on 64-bit systems makes every
// archive it encrypts unreadable elsewhere; the writer and JUnzip use this one instead.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

class ZipCipher {
 public:
  static constexpr std::size_t kHeaderSize = 12;

  explicit ZipCipher(std::string_view password);
  void Encrypt(char* data, std::size_t size);
  void Decrypt(char* data, std::size_t size);
  // The encrypted header that opens an entry: random bytes, then the top two bytes of `crc`.
  std::array<char, kHeaderSize> MakeHeader(std::uint32_t crc);

 private:
  std::uint8_t StreamByte() const;
  void Update(std::uint8_t plain);

  std::uint32_t keys_[3];
};

}  // namespace platform
