#pragma once

#include <cstdint>
#include <string_view>

namespace zor::sim {

// A repeatable stream of random numbers (SplitMix64). Each user names a stream of its own, so that
// one model's draws never shift another's.
class Random {
 public:
  Random(uint64_t seed, std::string_view stream) : state_(seed) {
    for (const char c : stream) state_ = Next() ^ static_cast<uint8_t>(c);
  }

  uint64_t Next() {
    uint64_t z = state_ += 0x9e3779b97f4a7c15;
    z = (z ^ z >> 30) * 0xbf58476d1ce4e5b9;
    z = (z ^ z >> 27) * 0x94d049bb133111eb;
    return z ^ z >> 31;
  }

  // 0 to `limit` - 1.
  uint32_t Below(uint32_t limit) { return static_cast<uint32_t>((Next() >> 32) * limit >> 32); }
  bool Chance(double probability) {
    return static_cast<double>(Next() >> 11) * 0x1p-53 < probability;
  }

 private:
  uint64_t state_;
};

}  // namespace zor::sim
