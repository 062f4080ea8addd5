#include "base/sha256.h"

#include <bit>

#include "base/byte_order.h"

namespace zor {
namespace {

// The first 32 bits of the fractions of the cube roots of the first 64 primes.
constexpr std::array<uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Keeps both padded keys hashed, so that a message costs two blocks and not four.
class Hmac {
 public:
  explicit Hmac(ByteSpan key) {
    std::array<uint8_t, Sha256::kBlockSize> pad{};
    CopyBytes(pad, key.size() > pad.size() ? Sha256().Update(key).Finish() : key);
    for (uint8_t& byte : pad) byte ^= kInnerPad;
    inner_.Update(pad);
    for (uint8_t& byte : pad) byte ^= kInnerPad ^ kOuterPad;
    outer_.Update(pad);
  }

  Sha256Digest Of(ByteSpan message, ByteSpan more = {}) const {
    return Sha256(outer_).Update(Sha256(inner_).Update(message).Update(more).Finish()).Finish();
  }

 private:
  static constexpr uint8_t kInnerPad = 0x36;
  static constexpr uint8_t kOuterPad = 0x5c;

  Sha256 inner_;
  Sha256 outer_;
};

}  // namespace

Sha256& Sha256::Update(ByteSpan data) {
  while (!data.empty()) {
    const size_t copied = CopyBytes(std::span(block_).subspan(length_ % kBlockSize), data);
    data = data.subspan(copied);
    length_ += copied;
    if (length_ % kBlockSize == 0) Compress();
  }
  return *this;
}

Sha256Digest Sha256::Finish() {
  static constexpr std::array<uint8_t, kBlockSize> kPadding = {0x80};
  std::array<uint8_t, sizeof length_> bits;
  StoreBe64(bits.data(), length_ * 8);
  Update(std::span(kPadding).first(kBlockSize - (length_ + bits.size()) % kBlockSize));
  Update(bits);

  Sha256Digest digest;
  for (size_t i = 0; i < state_.size(); ++i) StoreBe32(&digest[4 * i], state_[i]);
  return digest;
}

void Sha256::Compress() {
  using std::rotr;
  std::array<uint32_t, kRoundConstants.size()> w;
  for (size_t i = 0; i < kBlockSize / 4; ++i) w[i] = LoadBe32(&block_[4 * i]);
  for (size_t i = kBlockSize / 4; i < w.size(); ++i) {
    const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ w[i - 15] >> 3;
    const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ w[i - 2] >> 10;
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }

  std::array<uint32_t, 8> working = state_;
  for (size_t i = 0; i < w.size(); ++i) {
    const auto [a, b, c, d, e, f, g, h] = working;
    const uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                        kRoundConstants[i] + w[i];
    const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    working = {t1 + t2, a, b, c, d + t1, e, f, g};
  }
  for (size_t i = 0; i < state_.size(); ++i) state_[i] += working[i];
}

Sha256Digest Pbkdf2Sha256(ByteSpan password, ByteSpan salt, uint32_t iterations) {
  static constexpr uint8_t kFirstBlock[] = {0, 0, 0, 1};
  const Hmac hmac(password);
  Sha256Digest link = hmac.Of(salt, kFirstBlock);
  Sha256Digest result = link;
  for (uint32_t round = 1; round < iterations; ++round) {
    link = hmac.Of(link);
    for (size_t i = 0; i < result.size(); ++i) result[i] ^= link[i];
  }
  return result;
}

}  // namespace zor
