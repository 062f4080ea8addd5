// The board's jumper and buttons.
#pragma once

#include <cstdint>

namespace zor {

// Each is its pin of port C, and active when low.
enum class BoardInput : uint32_t {
  kClearConfigJumper = 0x8,
  kShowFrameText = 0x80,
  kShowIpAddresses = 0x100,
  kTakeControl = 0x200,
  kResetRequest = 0x10000,
};

void initBoardPins();
bool boardInputActive(BoardInput input);
inline bool boardIpDisplayRequested() { return boardInputActive(BoardInput::kShowIpAddresses); }

}  // namespace zor
