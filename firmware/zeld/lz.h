// LZ coding with a sliding dictionary. A stream is a series of literal runs and references back
// into its own output, with no header and no end mark (docs/configuration.md).
#pragma once

#include <cstdint>
#include <span>

#include "zeld/codec.h"

namespace zor {

// The most recent bytes of the plain text, in a ring.
class LzDictionary {
 public:
  static constexpr size_t kMaxSize = 65508;

  // Empties the dictionary and places it in `memory`, of which it uses kMaxSize bytes at most.
  void Reset(std::span<uint8_t> memory);
  void Append(uint8_t byte);
  // The byte `distance` places from the end, 1 to fill().
  uint8_t Back(size_t distance) const {
    return bytes_[distance <= end_ ? end_ - distance : end_ + bytes_.size() - distance];
  }
  size_t fill() const { return fill_; }

 private:
  std::span<uint8_t> bytes_;
  size_t end_ = 0;
  size_t fill_ = 0;
};

// One coder, of either direction.
struct LzState {
  enum class Mode { kEncode, kDecode };

  const LzState* self = nullptr;  // Tells a prepared state from a blank or copied one.
  Mode mode = Mode::kEncode;
  LzDictionary dictionary;
  size_t distance = 0;    // Of the token in progress; 0 for a literal run.
  size_t token_left = 0;  // Bytes that it has still to produce.
};

// Statuses besides 0, "stopped between tokens".
inline constexpr int kLzInsideToken = 1;
inline constexpr int kLzBadState = -1;
inline constexpr int kLzWrongMode = -2;
inline constexpr int kLzBadToken = -3;

// `work` holds the dictionary. To read any stream, the decoder's needs 32 KB or more.
void lz_init_decode(LzState& state, std::span<uint8_t> work);
// An incomplete token header is not consumed and must be offered again.
CodecStep lz_decompress(LzState& state, ByteSpan in, MutableByteSpan out);

void lz_init_encode(LzState& state, std::span<uint8_t> work);
// Writes whole tokens while `out` has more than 4 bytes of room.
CodecStep lz_compress(LzState& state, ByteSpan in, MutableByteSpan out);

}  // namespace zor
