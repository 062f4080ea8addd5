// The IP and MAC addresses of the cards, which sit behind the frame's Ethernet
// switches, and the RPC server through which a card can ask for its address.
//
// Learning and assigning addresses wait for Enable, which this firmware never
// calls: every card is then reached by broadcast.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "kernel/mutex.h"
#include "net/address.h"
#include "router/cards/dorn_rpc_server.h"
#include "router/router_types.h"

namespace zor {

class CDornRpcClient;

inline constexpr uint32_t MAX_CARD_ADDR = 112;

class CZorCardServer : public CDornRpcServer {
 public:
  // Fills the table with defaults and starts the server. Once only, before all else.
  // `client` is the router's, through which cards are told their addresses.
  void Init(uint32_t local_frame, CDornRpcClient* client);
  void Enable() { enabled_ = true; }

  void SetCardGateway(const CardIpAddress& gateway);
  // Takes a configured address; a frame or card out of range is ignored.
  void SetCardAddress(uint32_t frame_addr, uint32_t card_addr, in_addr address);

  // These three need a frame below MAX_FRAMES and a card below MAX_CARD_ADDR.
  // A card that is not learned has the broadcast address, and no MAC address.
  in_addr GetCardAddress(uint32_t frame_addr, uint32_t card_addr);
  std::optional<CardMacAddress> GetMACAddress(uint32_t frame_addr, uint32_t card_addr);
  void ResetCard(uint32_t frame_addr, uint32_t card_addr);
  void Reset();

  // Learns a card that has answered from its configured address.
  void LearnCardAddress(uint32_t frame_addr, uint32_t card_addr, in_addr address,
                        const CardMacAddress& mac);
  // True for the address of a card in this controller's frame.
  bool IsCardLocal(in_addr address);

  void PrintTable();

 protected:
  bool AssignCardAddress(uint32_t card_addr, const CardMacAddress& mac) override;

 private:
  struct Entry {
    bool learned;
    CardMacAddress mac;
    in_addr address;
    in_addr gateway_told;
    uint8_t card;
    uint8_t frame;
    bool in_hash;
    Entry* next;
  };

  kthread_mutex_t& mutex();
  Entry& At(uint32_t frame_addr, uint32_t card_addr);
  Entry*& Bucket(in_addr address) { return buckets_[address.s_addr % buckets_.size()]; }
  void Unlink(Entry& entry);
  bool TellCard(const Entry& entry, in_addr gateway);

  std::array<std::array<Entry, MAX_CARD_ADDR>, MAX_FRAMES> cards_{};
  std::array<Entry*, 256> buckets_{};
  in_addr default_address_;
  uint32_t local_frame_ = 0;
  in_addr gateway_;
  CDornRpcClient* client_ = nullptr;
  kthread_mutex_t mutex_{};
  bool Initd = false;
  bool enabled_ = false;
};

}  // namespace zor
