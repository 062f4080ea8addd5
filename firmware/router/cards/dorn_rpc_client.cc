#include "router/cards/dorn_rpc_client.h"

#include "base/assert.h"
#include "router/cards/card_server.h"
#include "services/network_settings.h"

namespace zor {
namespace {

constexpr std::array<uint8_t, 4> kGreeting = {'H', 'E', 'L', 'O'};
constexpr uint16_t kMissingValue = 0xffff;

}  // namespace

void CDornRpcClient::Open(CZorCardServer* server, uint32_t own_frame) {
  server_ = server;
  own_frame_ = own_frame;
  broadcast_ = GetInterfaceBroadcast(kCardNetworkUnit);
  CRtxRpcClient::Open(kDornRpcServerPort, kDornRpcClientPort, kCardNetworkUnit);
  tunnel_.Open();
  relay_own_frame_ = false;
  relay_other_frame_ = false;
  Send(own_frame, kDornAllCards, kGreeting);
}

in_addr CDornRpcClient::GetServerAddress(uint32_t frame, uint32_t card) {
  return card == kDornAllCards ? broadcast_ : server_->GetCardAddress(frame, card);
}

bool CDornRpcClient::Send(uint32_t frame, uint32_t card, std::span<const uint8_t> datagram) {
  last_call_relayed_ =
      card != kDornAllCards && (frame == own_frame_ ? relay_own_frame_ : relay_other_frame_);
  if (last_call_relayed_) return tunnel_.SendTo(GetServerAddress(frame, card), datagram);
  return CRtxRpcClient::Send(frame, card, datagram);
}

size_t CDornRpcClient::Receive(std::span<uint8_t> buffer, sockaddr& sender,
                               std::chrono::milliseconds timeout) {
  if (last_call_relayed_) return tunnel_.Receive(buffer, sender, timeout);
  return CRtxRpcClient::Receive(buffer, sender, timeout);
}

RpcStatus CDornRpcClient::CallCard(uint8_t frame, uint8_t card, DornProcedure procedure,
                                   RpcCall& call, RpcReply* reply) {
  return Call(frame, card, static_cast<uint32_t>(procedure), call,
              card == kDornAllCards ? nullptr : reply);
}

bool CDornRpcClient::Command(uint8_t frame, uint8_t card, DornProcedure procedure, RpcCall& call) {
  RpcReply reply;
  return CallCard(frame, card, procedure, call, &reply) == RpcStatus::kSuccess;
}

StatusResult CDornRpcClient::Status(uint8_t frame, uint8_t card, uint8_t* code) {
  RpcCall call(frame, card);
  RpcReply reply;
  const RpcStatus status = CallCard(frame, card, DornProcedure::kStatus, call, &reply);
  if (status == RpcStatus::kTimeout) return StatusResult::kSilent;

  reply.results.Skip(2);  // The frame and the card.
  const uint32_t answer = reply.results.Word();
  if (status != RpcStatus::kSuccess || !reply.results.ok()) return StatusResult::kFailed;
  *code = static_cast<uint8_t>(answer);

  CardMacAddress mac;
  for (uint8_t& byte : mac) byte = static_cast<uint8_t>(reply.results.Word());
  if (reply.results.ok() && reply.sender.address != broadcast_) {
    server_->LearnCardAddress(frame, card, reply.sender.address, mac);
  }
  return StatusResult::kAnswered;
}

std::optional<uint16_t> CDornRpcClient::ReadRegister(uint8_t frame, uint8_t card, uint8_t type,
                                                     uint16_t index) {
  RpcCall call(frame, card, type, index);
  RpcReply reply;
  CallCard(frame, card, DornProcedure::kReadRegister, call, &reply);
  if (reply.results.remaining() == 0) return std::nullopt;
  return reply.results.Low16();
}

bool CDornRpcClient::ReadRegisters(uint8_t frame, uint8_t card, uint8_t type, uint16_t start,
                                   std::span<uint16_t> values) {
  RpcCall call(frame, card, type, start, values.size());
  RpcReply reply;
  if (CallCard(frame, card, DornProcedure::kReadRegisters, call, &reply) != RpcStatus::kSuccess) {
    return false;
  }
  reply.results.Skip(1);  // The byte count.
  uint32_t pair = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    const bool high = i % 2 == 0;
    if (high) pair = reply.results.Word();
    values[i] = !reply.results.ok() ? kMissingValue : high ? pair >> 16 : pair & 0xffff;
  }
  return true;
}

bool CDornRpcClient::WriteRegister(uint8_t frame, uint8_t card, uint8_t type, uint16_t index,
                                   uint16_t value) {
  RpcCall call(frame, card, type, index, value);
  return Command(frame, card, DornProcedure::kWriteRegister, call);
}

bool CDornRpcClient::WriteRegisters(uint8_t frame, uint8_t card, uint8_t type, uint16_t start,
                                    std::span<const uint16_t> values) {
  RpcCall call(frame, card, type, start, values.size(), values.size() * kDornRpcRegisterBytes);
  for (size_t i = 0; i < values.size(); i += 2) {
    call.PutPair(values[i], i + 1 < values.size() ? values[i + 1] : 0);
  }
  return Command(frame, card, DornProcedure::kWriteRegisters, call);
}

bool CDornRpcClient::Write(uint8_t frame, uint8_t card, std::span<const uint32_t> message) {
  const size_t msg_len = message.size();
  ZOR_ASSERT_AS(msg_len < kRpcMaxWords - HeaderSize - 1, "msg_len < (375 - 10-1)");
  RpcCall call(frame, card);
  for (uint32_t word : message) call.Put(word);
  return Command(frame, card, DornProcedure::kWrite, call);
}

bool CDornRpcClient::SetXptValues(uint8_t frame, uint8_t card, std::span<const XptValue> values) {
  RpcCall call(values.size());
  for (const XptValue& value : values) {
    call.PutPair(value.first, value.second);
    call.Put(value.third);
  }
  return Command(frame, card, DornProcedure::kSetXptValues, call);
}

bool CDornRpcClient::SetMultipleXpt(uint8_t frame, uint8_t card, uint32_t third,
                                    std::span<const uint16_t> dests,
                                    std::span<const uint16_t> sources) {
  if (dests.size() != sources.size()) return false;
  RpcCall call(frame, card, third, dests.size(), dests.size() * kDornRpcXptBytes);
  for (size_t i = 0; i < dests.size(); ++i) call.PutPair(dests[i], sources[i]);
  return CallCard(frame, card, DornProcedure::kSetXpts, call, nullptr) == RpcStatus::kSuccess;
}

bool CDornRpcClient::WriteRegisterBatch(const RegisterBatch& batch) {
  RpcCall call(batch.writes().size());
  for (const DornRegister& write : batch.writes()) {
    call.Put(write.frame, write.card, write.type, write.index, write.value);
  }
  return Command(0, kDornAllCards, DornProcedure::kWriteRegisterBatch, call);
}

bool CDornRpcClient::SetCardAddress(uint8_t frame, uint8_t card, const CardMacAddress& mac,
                                    in_addr address, in_addr mask, in_addr gateway,
                                    in_addr broadcast) {
  RpcCall call(frame, card);
  for (auto byte = mac.rbegin(); byte != mac.rend(); ++byte) call.Put(*byte);
  call.Put(address.s_addr, mask.s_addr, gateway.s_addr, broadcast.s_addr);
  Command(frame, kDornAllCards, DornProcedure::kSetCardAddress, call);
  return true;
}

}  // namespace zor
