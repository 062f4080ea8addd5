#include "zeld/lz.h"

#include <algorithm>

#include "base/assert.h"
#include "base/byte_order.h"

namespace zor {
namespace {

// A token starts with a signed word: the length of the literal run that follows it, or minus the
// distance of a reference, whose length is a second word.
constexpr size_t kLiteralHeaderSize = 2;
constexpr size_t kReferenceSize = 4;
constexpr size_t kMaxLiteralRun = 32767;
constexpr size_t kMaxReferenceLength = 65535;
constexpr size_t kMaxSearchDistance = 32766;

void Init(LzState& state, LzState::Mode mode, std::span<uint8_t> work) {
  state = {};
  state.self = &state;
  state.mode = mode;
  state.dictionary.Reset(work);
}

int CheckState(const LzState& state, LzState::Mode mode) {
  if (state.self != &state) return kLzBadState;
  return state.mode == mode ? 0 : kLzWrongMode;
}

// Starts the token at the front of `in`. Consumes nothing if its header is incomplete.
CodecStep StartToken(LzState& state, ByteSpan in) {
  if (in.size() < kLiteralHeaderSize) return {};
  const int32_t first = static_cast<int16_t>(LoadBe16(in.data()));
  if (first == 0) return {kLzBadToken};
  if (first > 0) {
    state.distance = 0;
    state.token_left = static_cast<size_t>(first);
    return {0, kLiteralHeaderSize};
  }
  if (in.size() < kReferenceSize) return {};
  const auto distance = static_cast<size_t>(-first);
  const size_t length = LoadBe16(&in[kLiteralHeaderSize]);
  if (distance > state.dictionary.fill() || length == 0) return {kLzBadToken};
  state.distance = distance;
  state.token_left = length;
  return {0, kReferenceSize};
}

struct Match {
  size_t distance = 0;
  size_t length = 0;
};

// The longest start of `text` that a reference can produce; the nearest among equals.
Match LongestMatch(const LzDictionary& dictionary, ByteSpan text) {
  const size_t limit = std::min(text.size(), kMaxReferenceLength);
  const size_t farthest = std::min(dictionary.fill(), kMaxSearchDistance);
  Match best;
  for (size_t distance = 1; distance <= farthest && best.length < limit; ++distance) {
    const auto matches = [&](size_t i) {
      return text[i] == (i < distance ? dictionary.Back(distance - i) : text[i - distance]);
    };
    if (!matches(best.length)) continue;
    size_t length = 0;
    while (length < limit && matches(length)) ++length;
    if (length > best.length) best = {distance, length};
  }
  return best;
}

// Appends to the dictionary the literal run at the start of `text` and returns its length. It
// ends where a reference would be worth its size, or at `limit`.
size_t TakeLiteralRun(LzDictionary& dictionary, ByteSpan text, size_t limit) {
  const auto repeats = [&](ByteSpan rest) {
    return rest.size() >= kReferenceSize &&
           LongestMatch(dictionary, rest.first(kReferenceSize)).length == kReferenceSize;
  };
  limit = std::min({limit, text.size(), kMaxLiteralRun});
  size_t length = 0;
  do {
    dictionary.Append(text[length++]);
  } while (length < limit && !repeats(text.subspan(length)));
  return length;
}

// Writes one token for the start of `text`. `out` has room for more than a reference.
CodecStep WriteToken(LzDictionary& dictionary, ByteSpan text, MutableByteSpan out) {
  if (const Match match = LongestMatch(dictionary, text); match.length > 0) {
    StoreBe16(out.data(), static_cast<uint16_t>(0 - match.distance));
    StoreBe16(&out[kLiteralHeaderSize], static_cast<uint16_t>(match.length));
    for (const uint8_t byte : text.first(match.length)) dictionary.Append(byte);
    return {0, match.length, kReferenceSize};
  }
  const size_t length = TakeLiteralRun(dictionary, text, out.size() - kLiteralHeaderSize);
  StoreBe16(out.data(), static_cast<uint16_t>(length));
  std::copy_n(text.begin(), length, &out[kLiteralHeaderSize]);
  return {0, length, kLiteralHeaderSize + length};
}

}  // namespace

void LzDictionary::Reset(std::span<uint8_t> memory) {
  ZOR_ASSERT(!memory.empty());
  bytes_ = memory.first(std::min(memory.size(), kMaxSize));
  end_ = 0;
  fill_ = 0;
}

void LzDictionary::Append(uint8_t byte) {
  bytes_[end_] = byte;
  if (++end_ == bytes_.size()) end_ = 0;
  if (fill_ < bytes_.size()) ++fill_;
}

void lz_init_decode(LzState& state, std::span<uint8_t> work) {
  Init(state, LzState::Mode::kDecode, work);
}

void lz_init_encode(LzState& state, std::span<uint8_t> work) {
  Init(state, LzState::Mode::kEncode, work);
}

CodecStep lz_decompress(LzState& state, ByteSpan in, MutableByteSpan out) {
  CodecStep step = {CheckState(state, LzState::Mode::kDecode)};
  if (step.status != 0) return step;
  while (step.produced < out.size()) {
    if (state.token_left == 0) {
      const CodecStep header = StartToken(state, in.subspan(step.consumed));
      if (header.idle()) return {header.status, step.consumed, step.produced};
      step.consumed += header.consumed;
    }
    const bool literal = state.distance == 0;
    if (literal && step.consumed == in.size()) break;
    const uint8_t byte = literal ? in[step.consumed++] : state.dictionary.Back(state.distance);
    out[step.produced++] = byte;
    state.dictionary.Append(byte);
    --state.token_left;
  }
  step.status = state.token_left > 0 ? kLzInsideToken : 0;
  return step;
}

CodecStep lz_compress(LzState& state, ByteSpan in, MutableByteSpan out) {
  CodecStep step = {CheckState(state, LzState::Mode::kEncode)};
  if (step.status != 0) return step;
  while (step.consumed < in.size() && out.size() - step.produced > kReferenceSize) {
    const CodecStep token =
        WriteToken(state.dictionary, in.subspan(step.consumed), out.subspan(step.produced));
    step.consumed += token.consumed;
    step.produced += token.produced;
  }
  return step;
}

}  // namespace zor
