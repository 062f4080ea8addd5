// The messages of the UDP RPC services: sequences of 32-bit big-endian words in the
// format of ONC RPC version 2. Services see them only through the checked reader and
// writer below, so no count that a peer sends can reach past a datagram.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zor {

inline constexpr uint32_t kRpcVersion = 2;
inline constexpr uint32_t kRpcProgram = 0x20000000;  // The frame controllers' own program.
inline constexpr uint32_t kRpcProgramVersion = 2;

inline constexpr size_t kRpcWordSize = 4;
inline constexpr size_t kRpcMaxBytes = 1500;
inline constexpr size_t kRpcMaxWords = kRpcMaxBytes / kRpcWordSize;
inline constexpr size_t kRpcCallHeaderWords = 10;
inline constexpr size_t kRpcReplyHeaderWords = 6;

enum class RpcMessageType : uint32_t { kCall = 0, kReply = 1 };
enum class RpcReplyStatus : uint32_t { kAccepted = 0, kDenied = 1 };
enum class RpcRejectStatus : uint32_t { kRpcMismatch = 0, kAuthError = 1 };
enum class RpcAcceptStatus : uint32_t {
  kSuccess = 0,
  kProgUnavail = 1,
  kProgMismatch = 2,
  kProcUnavail = 3,
  kGarbageArgs = 4,
  kSystemErr = 5,
};

// Reads words in order. Reading past the end gives zeros and clears ok(), so a
// procedure may read all its arguments and test once before it acts on them.
class RpcReader {
 public:
  RpcReader() = default;
  // Bytes after the last whole word are ignored.
  explicit RpcReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint32_t Word();
  // The low 16 bits of the next word.
  uint16_t Low16() { return static_cast<uint16_t>(Word()); }
  void Skip(size_t words);
  // Whether `words` more can be read; clears ok() if not. For counts sent by the peer.
  bool Require(size_t words);

  size_t remaining() const { return bytes_.size() / kRpcWordSize; }
  bool ok() const { return ok_; }

 private:
  std::span<const uint8_t> bytes_;
  bool ok_ = true;
};

// A message under construction. Words that do not fit one datagram are dropped and
// clear ok(); such a message is never sent.
class RpcMessage {
 public:
  // Appends each argument (an integer or an enumerator) as one word.
  template <typename... Words>
  void Put(Words... words) {
    (Append(static_cast<uint32_t>(words)), ...);
  }
  // Appends two 16-bit values as one word.
  void PutPair(uint16_t high, uint16_t low) { Append(uint32_t{high} << 16 | low); }
  // Replaces a word that was already written.
  void Set(size_t index, uint32_t word);
  void Clear();

  size_t words() const { return words_; }
  size_t room() const { return kRpcMaxWords - words_; }
  bool ok() const { return ok_; }
  std::span<const uint8_t> bytes() const { return {bytes_.data(), words_ * kRpcWordSize}; }

 private:
  void Append(uint32_t word);

  std::array<uint8_t, kRpcMaxBytes> bytes_;
  size_t words_ = 0;
  bool ok_ = true;
};

// A call: room for the header, which the client fills in, then the caller's arguments.
class RpcCall : public RpcMessage {
 public:
  template <typename... Words>
  explicit RpcCall(Words... arguments) {
    for (size_t i = 0; i < kRpcCallHeaderWords; ++i) Put(0);
    Put(arguments...);
  }
};

// The words of a call before its credential and verifier.
struct RpcCallHeader {
  uint32_t xid;
  RpcMessageType type;
  uint32_t rpc_version;
  uint32_t program;
  uint32_t version;
  uint32_t procedure;

  static RpcCallHeader Read(RpcReader& reader);
  // Fills in the header of `call`, with an empty credential and verifier.
  void Write(RpcCall& call) const;
};

// The words that every reply begins with.
struct RpcReplyHeader {
  uint32_t xid;
  RpcMessageType type;
  RpcReplyStatus status;

  static RpcReplyHeader Read(RpcReader& reader);
  // Starts `reply` afresh with these words.
  void Write(RpcMessage& reply) const;
};

// Skips a credential or verifier: a flavour, a length and that many words.
void SkipRpcAuthentication(RpcReader& reader);

}  // namespace zor
