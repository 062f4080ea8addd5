// The client side of the cards' RPC service. A call to kDornAllCards is broadcast
// and gets no reply. One caller at a time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "router/cards/dorn_object.h"
#include "router/cards/dorn_rpc_protocol.h"
#include "router/control/rpc_tunnel_client.h"
#include "services/rpc/rpc_client.h"

namespace zor {

class CZorCardServer;

// Register writes for remote cards, gathered to go out in one call.
class RegisterBatch {
 public:
  explicit RegisterBatch(std::span<DornRegister> storage) : storage_(storage) {}

  // False when the batch is full.
  bool Add(const DornRegister& write) {
    if (size_ == storage_.size()) return false;
    storage_[size_++] = write;
    return true;
  }
  std::span<const DornRegister> writes() const { return storage_.first(size_); }

 private:
  std::span<DornRegister> storage_;
  size_t size_ = 0;
};

class CDornRpcClient : public CRtxRpcClient {
 public:
  struct XptValue {
    uint16_t first;
    uint16_t second;
    uint32_t third;
  };

  // Opens the endpoint and the tunnel, and greets the card network.
  void Open(CZorCardServer* server, uint32_t own_frame);

  // Whether calls to the own, or the other, frame go through the peer controller.
  void RelayOwnFrame(bool on) { relay_own_frame_ = on; }
  void RelayOtherFrame(bool on) { relay_other_frame_ = on; }

  // The card server learns the address of a card that answers.
  StatusResult Status(uint8_t frame, uint8_t card, uint8_t* code);

  std::optional<uint16_t> ReadRegister(uint8_t frame, uint8_t card, uint8_t type, uint16_t index);
  // A value that the reply lacks reads 0xffff.
  bool ReadRegisters(uint8_t frame, uint8_t card, uint8_t type, uint16_t start,
                     std::span<uint16_t> values);

  // Each returns whether the call succeeded; a one-way call does once it is sent.
  bool WriteRegister(uint8_t frame, uint8_t card, uint8_t type, uint16_t index, uint16_t value);
  bool WriteRegisters(uint8_t frame, uint8_t card, uint8_t type, uint16_t start,
                      std::span<const uint16_t> values);
  bool Write(uint8_t frame, uint8_t card, std::span<const uint32_t> message);
  bool SetXptValues(uint8_t frame, uint8_t card, std::span<const XptValue> values);
  bool SetMultipleXpt(uint8_t frame, uint8_t card, uint32_t third, std::span<const uint16_t> dests,
                      std::span<const uint16_t> sources);
  bool WriteRegisterBatch(const RegisterBatch& batch);

  // Tells the card with this MAC address its network settings. Always true.
  bool SetCardAddress(uint8_t frame, uint8_t card, const CardMacAddress& mac, in_addr address,
                      in_addr mask, in_addr gateway, in_addr broadcast);

 protected:
  bool Send(uint32_t frame, uint32_t card, std::span<const uint8_t> datagram) override;
  size_t Receive(std::span<uint8_t> buffer, sockaddr& sender,
                 std::chrono::milliseconds timeout) override;
  in_addr GetServerAddress(uint32_t frame, uint32_t card) override;

 private:
  RpcStatus CallCard(uint8_t frame, uint8_t card, DornProcedure procedure, RpcCall& call,
                     RpcReply* reply);
  // For calls whose reply holds nothing.
  bool Command(uint8_t frame, uint8_t card, DornProcedure procedure, RpcCall& call);

  in_addr broadcast_;
  CZorCardServer* server_ = nullptr;
  CRPCTunnelClient tunnel_;
  bool relay_own_frame_ = false;
  bool relay_other_frame_ = false;
  uint32_t own_frame_ = 0;
  bool last_call_relayed_ = false;
};

}  // namespace zor
