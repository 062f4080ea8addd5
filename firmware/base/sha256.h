// SHA-256 (FIPS 180-4), and the salted, iterated form of it in which passwords are kept.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/bytes.h"

namespace zor {

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
 public:
  static constexpr size_t kBlockSize = 64;

  Sha256& Update(ByteSpan data);
  // The digest of all that was given. The object is spent afterwards.
  Sha256Digest Finish();

 private:
  void Compress();

  std::array<uint32_t, 8> state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::array<uint8_t, kBlockSize> block_{};
  uint64_t length_ = 0;
};

// PBKDF2 with HMAC-SHA-256 (RFC 8018), 32 bytes of it.
Sha256Digest Pbkdf2Sha256(ByteSpan password, ByteSpan salt, uint32_t iterations);

}  // namespace zor
