// What Pivo puts on the wire: the header of a datagram, and the messages that datagrams carry.
// Nothing here does I/O.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/bytes.h"

namespace zor {

inline constexpr size_t kMaxPivoDatagram = 1600;

struct TPivoDatagram {
  static constexpr size_t kHeaderSize = 5;

  // Nothing when the header or its extension is cut short.
  static std::optional<TPivoDatagram> Parse(ByteSpan bytes);
  // Returns the part of `buffer` that it filled; a payload that does not fit is cut.
  ByteSpan Write(std::span<uint8_t, kMaxPivoDatagram> buffer) const;

  bool sequenced = false;
  uint8_t sequence = 0;     // 0 after a reset, then 1 to 255 round and round.
  uint8_t acknowledge = 0;  // The last sequence number accepted from the peer.
  ByteSpan payload = {};
};

enum class EPivoMessage : uint8_t {
  kConfigBlock = 'B',
  kOffPoll = 'N',
  kOnPoll = 'O',
  kQuery = 'P',
  kText = 'Q',  // One Brimal line.
  kQueryResponse = 'R',
  kNak = 'n',
  kAck = 'y',
};

struct TPivoMessage {
  static constexpr size_t kHeaderSize = 3;  // The type, and the length of the body.

  // The message that is the whole of a payload, with as much of its body as is there.
  static TPivoMessage Parse(ByteSpan payload);
  size_t size() const { return kHeaderSize + body.size(); }
  // `buffer` must hold size() bytes.
  void Write(MutableByteSpan buffer) const;

  EPivoMessage type;
  ByteSpan body = {};
};

// Collects messages from payloads taken as a stream. One with too long a body is dropped.
class PivoMessageCollector {
 public:
  void Reset() { received_ = 0; }
  // Returns the message that `byte` completes, valid until the next call.
  std::optional<TPivoMessage> Feed(uint8_t byte);

 private:
  static constexpr size_t kMaxBody = 512;

  size_t received_ = 0;
  std::array<uint8_t, TPivoMessage::kHeaderSize + kMaxBody> bytes_{};
};

}  // namespace zor
