// Decodes the FPGA's bit stream, in which a run of L >= 2 equal bytes is stored as the byte twice
// and then L - 2.
#pragma once

#include <cstdint>

namespace zor {

class RunDecoder {
 public:
  struct Run {
    uint8_t byte;
    unsigned count;  // 0 while a count byte is due
  };

  // Returns what the next encoded byte adds to the output.
  constexpr Run Feed(uint8_t byte) {
    if (state_ == State::kCountDue) {
      state_ = State::kFresh;
      return {previous_, byte + 1u};
    }
    const bool repeated = state_ == State::kAfterLiteral && byte == previous_;
    state_ = repeated ? State::kCountDue : State::kAfterLiteral;
    previous_ = byte;
    return {byte, repeated ? 0u : 1u};
  }

 private:
  enum class State { kFresh, kAfterLiteral, kCountDue };

  State state_ = State::kFresh;
  uint8_t previous_ = 0;
};

}  // namespace zor
