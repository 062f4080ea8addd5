// The frames of a Vorda link as the system controller speaks it: the command set, the four-byte
// crosspoint request, the builders and the framer. Nothing here does I/O. The frame controller's
// own Vorda ports (router/ports/vorda.h) give several of these commands other meanings.
//
// A frame is a start byte, a body and the 8-bit sum of everything between the two. The start byte
// fixes the size of the body, except that 0xFD is followed by the count of the bytes after it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/bytes.h"
#include "base/fixed_vector.h"

namespace zor {

inline constexpr int kVordaDevices = 64;  // Devices have the addresses below this.
inline constexpr uint8_t kVordaEveryDevice = 239;
inline constexpr int kVordaNumbers = 1024;  // A request's sources and destinations have 10 bits.
inline constexpr size_t kVordaMaxData = 252;

enum class EVordaCommand : uint8_t {
  kRequest = 1,
  kRequestList = 2,
  kAck = 4,
  kNak = 5,
  kOffPoll = 6,
  kOnPoll = 7,
  kData = 8,
  kTallyBlock = 9,
  kDumbSetup = 0x20,
  kOldRouterSetup = 0x21,
  kLargeRouterSetup = 0x22,
  kLastUpdate = 0x30,
  kCombo = 0x31,
  kMoreUpdate = 0x32,
  kSecondCombo = 0x33,
  kGeneralReply = 0x34,
  kIgnored = 0x35,
  kDumbClear = 0x36,
  kRefused = 0x37,
  kTimecodeBroadcast = 0x38,
  kTimecodePacket = 0x39,
  kNakDelayedCombo = 0x42,
  kEducatingRouter = 0x45,
  kReadCrosspoints = 0x46,
  kConfigurableRouterSetup = 0x4f,
  kFwControl = 0xef,
};

// The bytes of one frame, from the start byte to the checksum.
using TVordaFrame = FixedVector<uint8_t, kVordaMaxData + 5>;

// The body of a frame that was received.
struct TVordaBody {
  EVordaCommand command;
  uint8_t address;
  ByteSpan data;  // It points into the framer, and lasts until that is fed again.
};

enum class EVordaRequest : uint8_t {
  kCrosspoint = 0,
  kUnlock = 3,
  kSalvo = 4,
  kInterrogate = 5,
  kLock = 0x83,
};

struct TVordaRequest {
  static constexpr size_t kSize = 4;
  using Bytes = std::array<uint8_t, kSize>;

  // `bytes` must hold at least kSize.
  static TVordaRequest Decode(ByteSpan bytes);
  // Fields that the type does not carry go out as 0.
  Bytes Encode() const;

  EVordaRequest type;
  uint8_t levels;
  uint16_t dest;
  uint16_t source;  // Of a salvo request: the salvo, counted from 1.
};

// The three forms that this controller sends: without data, with four bytes, and with a count.
// BuildDataFrame takes at most kVordaMaxData bytes.
TVordaFrame BuildShortFrame(EVordaCommand command, uint8_t address);
TVordaFrame BuildCommandFrame(EVordaCommand command, uint8_t address, TVordaRequest::Bytes data);
TVordaFrame BuildCommandFrame(EVordaCommand command, uint8_t address, const TVordaRequest& request);
TVordaFrame BuildDataFrame(EVordaCommand command, uint8_t address, ByteSpan data);

// Collects frames from a byte stream. After a damaged one the search for a start byte resumes.
class VordaFrameCollector {
 public:
  enum class Result { kNothing, kFrame, kBadChecksum };

  static constexpr size_t kMaxBody = kVordaMaxData + 2;

  // Drops a partial frame.
  void Reset() { state_ = State::kHunting; }
  Result Feed(uint8_t byte);
  // How many bytes can be fed without passing the end of a frame: 1 to kMaxBody + 1.
  size_t wanted() const;
  // The frame that Feed has just reported.
  TVordaBody body() const;

 private:
  enum class State : uint8_t { kHunting, kLength, kBody, kChecksum };

  void Expect(size_t body_size, uint8_t sum);

  State state_ = State::kHunting;
  uint8_t sum_ = 0;
  size_t received_ = 0;
  size_t expected_ = 0;
  std::array<uint8_t, kMaxBody> body_{};
};

}  // namespace zor
