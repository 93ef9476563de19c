/*
 * Encrypts and decrypts bytes in place with a key stream drawn from three 32-bit words. The
 * password sets the words and each plain byte then advances them, so both directions stay in step
 * only if they process the same bytes in the same order. One object therefore serves one entry:
 * header first, then its data.
 */
#include "platform/zip_cipher.h"

#include <zlib.h>

#include <random>

namespace platform {
namespace {

// One table step of CRC-32, without the inversions zlib's crc32() applies before and after.
std::uint32_t Crc32Byte(std::uint32_t crc, std::uint8_t byte) {
  static const z_crc_t* table = get_crc_table();
  return static_cast<std::uint32_t>(table[(crc ^ byte) & 0xff]) ^ (crc >> 8);
}

}  // namespace

ZipCipher::ZipCipher(std::string_view password) : keys_{305419896u, 591751049u, 878082192u} {
  for (char c : password) Update(static_cast<std::uint8_t>(c));
}

std::uint8_t ZipCipher::StreamByte() const {
  // Reads the keys without advancing them. Low bits 0x0100 become 0x0102; times 0x0103 that is
  // 0x10506, giving the byte 0x05.
  const std::uint32_t temp = (keys_[2] & 0xffff) | 2;
  return static_cast<std::uint8_t>((temp * (temp ^ 1)) >> 8);
}

void ZipCipher::Update(std::uint8_t plain) {
  // Order matters: each word is fed from the one just updated.
  keys_[0] = Crc32Byte(keys_[0], plain);
  keys_[1] = (keys_[1] + (keys_[0] & 0xff)) * 134775813u + 1;
  keys_[2] = Crc32Byte(keys_[2], static_cast<std::uint8_t>(keys_[1] >> 24));
}

void ZipCipher::Encrypt(char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const auto plain = static_cast<std::uint8_t>(data[i]);
    // The mask is taken before Update, because a decrypting reader does not know the plain byte
    // yet.
    const std::uint8_t mask = StreamByte();
    Update(plain);
    data[i] = static_cast<char>(plain ^ mask);
  }
}

void ZipCipher::Decrypt(char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const auto plain = static_cast<std::uint8_t>(static_cast<std::uint8_t>(data[i]) ^ StreamByte());
    Update(plain);
    data[i] = static_cast<char>(plain);
  }
}

std::array<char, ZipCipher::kHeaderSize> ZipCipher::MakeHeader(std::uint32_t crc) {
  std::array<char, kHeaderSize> header{};
  std::random_device random;
  for (std::size_t i = 0; i < kHeaderSize - 2; ++i) header[i] = static_cast<char>(random() & 0xff);
  // For a CRC of 0xAABBCCDD the last two bytes are 0xBB, 0xAA. A reader can compare them to detect
  // a wrong password.
  header[kHeaderSize - 2] = static_cast<char>((crc >> 16) & 0xff);
  header[kHeaderSize - 1] = static_cast<char>((crc >> 24) & 0xff);
  // This leaves the keys twelve bytes further on, where the entry's data must continue.
  Encrypt(header.data(), header.size());
  return header;
}

}  // namespace platform
