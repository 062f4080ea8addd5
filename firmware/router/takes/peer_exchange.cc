/*
 * Packs takes, frame counts and route tables into broadcast datagrams and unpacks those of the
 * peers. Each sending method writes the sender's id and both frame counts, then what its procedure
 * adds, and passes the call to Broadcast. On arrival Dispatch checks the sender's subnet,
 * DecodePeerCall reads the common words and picks the decoder, and the receiver is called once the
 * checks have passed. A sending method and its decoder must agree on the order of words, so change
 * them together.
 */
#include "router/takes/peer_exchange.h"

#include <algorithm>
#include <array>

#include "base/assert.h"
#include "board/fpga/references.h"
#include "services/network_settings.h"

namespace zor {
namespace {

// The arguments of each start with the sender's id and its two frame counts.
enum Procedure : uint32_t {
  kTakes = 23,           // n, level, then n words: destination << 16 | value.
  kReferenceCheck = 69,  // Nothing more.
  kInterrogate = 72,     // Nothing more.
  kRouteSubset = 73,     // First destination, n, level, then n values, two to a word.
};

// As many as a datagram holds after the five words that precede them.
constexpr size_t kMostTakes = kRpcMaxWords - kRpcCallHeaderWords - 5;

constexpr int kServerPriority = 17;
constexpr size_t kServerStackSize = 32768;
constexpr in_addr kBroadcastsOnly{1};  // No unit has this address.

// With `optional`, kNoFrameIndex is legal too.
bool AreFrameCounts(const FrameCounts& counts, bool optional) {
  return std::ranges::all_of(std::array{kRef50, kRef60}, [&](TSwitchReference reference) {
    return counts[reference] < FramesPerCycle(reference) ||
           (optional && counts[reference] == kNoFrameIndex);
  });
}

bool IsValueOf(TLevelIdx level, uint16_t value) {
  return level != kRedundancyLevel || IsRedundancyMode(value);
}

void DecodeTakes(uint32_t id, const FrameCounts& counts, RpcReader& in, PeerCalls& receiver) {
  const uint32_t count = in.Word();
  const TLevelIdx level = in.Word();
  // The limit on count must be tested before first(count), whose span lies on an array of
  // kMostTakes. A count of 0 passes, and the receiver gets an empty list.
  if (!in.ok() || level >= kRouteLevels || count > kMostTakes || !in.Require(count)) return;

  std::array<DestValue, kMostTakes> room;
  const std::span takes = std::span(room).first(count);
  for (DestValue& take : takes) {
    const uint32_t word = in.Word();
    // The word 0x00050012 gives destination 5 and value 18.
    take = {static_cast<TSrcDest>(word >> 16), static_cast<uint16_t>(word)};
    // Returning here also drops the takes already decoded, as the receiver has seen none of them.
    if (take.dest >= MAX_DESTS || !IsValueOf(level, take.value)) return;
  }
  receiver.xptmtake(id, counts, level, takes);
}

void DecodeRouteSubset(uint32_t id, const FrameCounts& counts, RpcReader& in, PeerCalls& receiver) {
  const uint32_t first = in.Word();
  const uint32_t count = in.Word();
  const TLevelIdx level = in.Word();
  std::array<uint16_t, 2 * kRpcMaxWords> values;
  // Two values share a word, so count must be even: 576 values take 288 words. From destination
  // 576 they would run up to 1151, which must still lie below MAX_DESTS.
  if (!in.ok() || !IsRouteEntry(first, level) || count % 2 != 0 || count > values.size() ||
      first + count > MAX_DESTS || !in.Require(count / 2)) {
    return;
  }

  for (size_t i = 0; i < count; i += 2) {
    const uint32_t word = in.Word();
    values[i] = static_cast<uint16_t>(word >> 16);
    values[i + 1] = static_cast<uint16_t>(word);
    if (!IsValueOf(level, values[i]) || !IsValueOf(level, values[i + 1])) return;
  }
  receiver.ReceiveRouteTable(id, counts, static_cast<TSrcDest>(first), level,
                             {values.data(), count});
}

}  // namespace

void CZorRPCClient::Open() { CRtxRpcClient::Open(kMultiMasterPort); }

in_addr CZorRPCClient::GetServerAddress(uint32_t, uint32_t) {
  return GetInterfaceBroadcast(kPeerLinkUnit);
}

bool CZorRPCClient::Broadcast(uint32_t procedure, RpcCall& call) {
  return Call(0, 0, procedure, call) == RpcStatus::kSuccess;
}

bool CZorRPCClient::xptmtake(uint32_t id, const FrameCounts& counts, TLevelIdx level,
                             std::span<const DestValue> takes) {
  // The caller must split a longer list, since DecodeTakes drops a datagram that claims more.
  ZOR_ASSERT(takes.size() <= kMostTakes);
  RpcCall call(id, counts[kRef50], counts[kRef60], takes.size(), level);
  for (const auto& [dest, value] : takes) call.PutPair(dest, value);
  return Broadcast(kTakes, call);
}

bool CZorRPCClient::refcheck(uint32_t id, const FrameCounts& counts) {
  RpcCall call(id, counts[kRef50], counts[kRef60]);
  return Broadcast(kReferenceCheck, call);
}

bool CZorRPCClient::xptinterrogate(uint32_t id, const FrameCounts& counts) {
  RpcCall call(id, counts[kRef50], counts[kRef60]);
  return Broadcast(kInterrogate, call);
}

bool CZorRPCClient::routetable(uint32_t id, const FrameCounts& counts, TSrcDest first,
                               TLevelIdx level, std::span<const uint16_t> values) {
  RpcCall call(id, counts[kRef50], counts[kRef60], first, values.size(), level);
  // Adding 1 to i, not taking it from size(), ends the loop at once for an empty span; the
  // subtraction would wrap.
  for (size_t i = 0; i + 1 < values.size(); i += 2) call.PutPair(values[i], values[i + 1]);
  return Broadcast(kRouteSubset, call);
}

bool DecodePeerCall(uint32_t procedure, RpcReader& arguments, PeerCalls& receiver) {
  const uint32_t id = arguments.Word();
  // Braces fix the order of the two reads, left to right, so the 50 Hz count comes first, as the
  // senders write it.
  const FrameCounts counts{arguments.Word(), arguments.Word()};
  const bool sound = arguments.ok() && AreFrameCounts(counts, procedure == kReferenceCheck);
  // A known procedure returns true even when its arguments were dropped, so Dispatch sends an
  // error only for an unknown one.
  switch (procedure) {
    case kTakes:
      if (sound) DecodeTakes(id, counts, arguments, receiver);
      return true;
    case kReferenceCheck:
      if (sound) receiver.CheckReferences(id, counts);
      return true;
    case kInterrogate:
      if (sound) receiver.SendRouteTable(id, counts);
      return true;
    case kRouteSubset:
      if (sound) DecodeRouteSubset(id, counts, arguments, receiver);
      return true;
    default:
      return false;
  }
}

void CZorMultiMasterServer::Start(PeerCalls& receiver) {
  // Set before Init, since Dispatch uses the pointer without a null check. The receiver must
  // outlive the server, which keeps only its address.
  receiver_ = &receiver;
  Init("RPC_SERVER", kBroadcastsOnly, kMultiMasterPort, kServerPriority, kServerStackSize);
}

bool CZorMultiMasterServer::Dispatch(uint32_t xid, uint32_t procedure, RpcReader& arguments,
                                     const sockaddr& sender) {
  // A peer's take passes every lock, and broadcasts arrive from the operators' networks too.
  if (!SameNetwork(sender.address, GetInterfaceIp(kPeerLinkUnit),
                   GetInterfaceMask(kPeerLinkUnit))) {
    // A sender outside the subnet gets no reply, not even an error.
    return false;
  }
  if (DecodePeerCall(procedure, arguments, *receiver_)) return true;
  SendError(xid, sender, RpcAcceptStatus::kProcUnavail);
  return false;
}

}  // namespace zor
