/*
 * Answers RPC queries about the Ethernet switches. Dispatch begins a success reply and lets a
 * handler append its results; a handler that returns false has its reply turned into a
 * garbage-arguments error. An unknown procedure gets its error at once.
 */
#include "app/redundancy/switch_server.h"

#include <array>
#include <span>

#include "base/byte_order.h"
#include "board/switch/bcm5324.h"

namespace zor {
namespace {

constexpr size_t kStackSize = 0x20000;
// An accepted RPC reply has a header of six words, followed here by the count and one word per
// card: 6 + 1 + 93 = 100.
constexpr size_t kMaxCards = 93;  // Callers take replies of 100 words at most.

CSwitchServer server;

}  // namespace

CSwitchServer& GetSwitchServer() { return server; }

void CSwitchServer::Init(int priority) {
  const sockaddr local = {kAnyAddress, kPort};
  init_sockaddr("SWITCH_SERV", kProgram, kVersion, kVersion, &local, priority, kStackSize);
}

bool CSwitchServer::Dispatch(uint32_t xid, uint32_t procedure, RpcReader& arguments,
                             const sockaddr& sender) {
  RpcMessage reply;
  SuccessReply(reply);
  bool sound = true;
  switch (procedure) {
    case SWITCHPROC_NULL:
      sound = Null();
      break;
    case SWITCHPROC_LOOKUP_SLOT:
      sound = LookupSlot(arguments, reply);
      break;
    case SWITCHPROC_GET_DCOUNT:
      sound = GetDCount(arguments, reply);
      break;
    default:
      SendError(xid, sender, RpcAcceptStatus::kProcUnavail);
      return false;
  }
  if (!sound) ErrorReply(reply, RpcAcceptStatus::kGarbageArgs);
  SendReply(xid, reply, sender);
  return true;
}

bool CSwitchServer::LookupSlot(RpcReader& arguments, RpcMessage& reply) {
  const uint32_t length = arguments.Word();
  ReversedMac mac;
  StoreBe32(&mac[0], arguments.Word());
  // The last two bytes sit in the upper half of the second word. For 00:11:22:33:44:55 the words
  // are 0x55443322 and 0x11000000, stored as 55 44 33 22 11 00, so a length of 3 compares 55 44
  // 33.
  StoreBe16(&mac[4], static_cast<uint16_t>(arguments.Word() >> 16));
  if (!arguments.ok() || length > mac.size()) return false;
  reply.Put(bcm_card_of_mac(std::span(mac).first(length)));
  return true;
}

bool CSwitchServer::GetDCount(RpcReader& arguments, RpcMessage& reply) {
  const uint32_t count = arguments.Word();
  // The count is bounded before it sizes anything, and the words are required up front because the
  // loop does not check its reads.
  if (!arguments.ok() || count > kMaxCards || !arguments.Require(count)) return false;
  std::array<uint32_t, kMaxCards> cards;
  // Zeroed, so that a card for which no count is filled in is answered with 0.
  std::array<uint32_t, kMaxCards> departures{};
  for (size_t i = 0; i < count; ++i) cards[i] = arguments.Word();
  bcm_get_departure_count(std::span(cards).first(count), std::span(departures).first(count));
  reply.Put(count);
  for (size_t i = 0; i < count; ++i) reply.Put(departures[i]);
  return true;
}

}  // namespace zor
