#include "router/cards/card_server.h"

#include "base/assert.h"
#include "base/format.h"
#include "board/switch/mac_table.h"
#include "kernel/console.h"
#include "router/cards/dorn_rpc_client.h"
#include "services/log/fc_logger.h"
#include "services/network_settings.h"

namespace zor {
namespace {

// Controllers answer to card addresses from here on, which no card can have.
constexpr uint32_t kFirstControllerAddress = 256;

struct MacText {
  explicit MacText(const CardMacAddress& mac) {
    snprintf(text, sizeof text, "%02x-%02x-%02x-%02x-%02x-%02x", mac[0], mac[1], mac[2], mac[3],
             mac[4], mac[5]);
  }
  char text[sizeof "00-00-00-00-00-00"];
};

bool InTable(uint32_t frame_addr, uint32_t card_addr) {
  return frame_addr < MAX_FRAMES && card_addr < MAX_CARD_ADDR;
}

}  // namespace

void CZorCardServer::Init(uint32_t local_frame, CDornRpcClient* client) {
  ZOR_ASSERT(!Initd);
  kthread_mutex_init(mutex_);
  client_ = client;
  for (uint8_t frame = 0; frame < MAX_FRAMES; ++frame) {
    for (uint8_t card = 0; card < MAX_CARD_ADDR; ++card) {
      Entry& entry = cards_[frame][card];
      entry.address = MakeAddress(10, 0, frame + 1, card + 1);
      entry.card = card;
      entry.frame = frame;
    }
  }
  default_address_ = GetInterfaceBroadcast(kCardNetworkUnit);
  local_frame_ = local_frame;
  Initd = true;
  CDornRpcServer::Init(kFirstControllerAddress + local_frame);
}

kthread_mutex_t& CZorCardServer::mutex() {
  ZOR_ASSERT(Initd);
  return mutex_;
}

CZorCardServer::Entry& CZorCardServer::At(uint32_t frame_addr, uint32_t card_addr) {
  ZOR_ASSERT(frame_addr < MAX_FRAMES);
  ZOR_ASSERT(card_addr < MAX_CARD_ADDR);
  return cards_[frame_addr][card_addr];
}

void CZorCardServer::SetCardGateway(const CardIpAddress& gateway) {
  MutexLock guard(mutex());
  gateway_ = MakeAddress(gateway[0], gateway[1], gateway[2], gateway[3]);
}

void CZorCardServer::SetCardAddress(uint32_t frame_addr, uint32_t card_addr, in_addr address) {
  MutexLock guard(mutex());
  if (!InTable(frame_addr, card_addr)) return;
  Entry& entry = At(frame_addr, card_addr);

  const in_addr old_address = entry.address;
  const bool changed = old_address != address || entry.gateway_told != gateway_;
  if (entry.in_hash && old_address != address) Unlink(entry);
  entry.address = address;
  entry.gateway_told = gateway_;
  if (!entry.in_hash) {
    entry.next = Bucket(address);
    Bucket(address) = &entry;
    entry.in_hash = true;
  }

  if (changed && entry.learned && enabled_ && frame_addr == local_frame_) {
    GetLogger().Print("Card %x Frame %d IP change from %s to %s %s\n", entry.card, entry.frame + 1,
                      inet_ntoa(old_address).c_str(), inet_ntoa(address).c_str(),
                      MacText(entry.mac).text);
    TellCard(entry, gateway_);
  }
}

void CZorCardServer::Unlink(Entry& entry) {
  Entry** link = &Bucket(entry.address);
  while (*link != &entry) link = &(*link)->next;
  *link = entry.next;
  entry.in_hash = false;
}

bool CZorCardServer::TellCard(const Entry& entry, in_addr gateway) {
  return client_->SetCardAddress(entry.frame, entry.card, entry.mac, entry.address,
                                 GetInterfaceMask(kCardNetworkUnit), gateway,
                                 GetInterfaceBroadcast(kCardNetworkUnit));
}

in_addr CZorCardServer::GetCardAddress(uint32_t frame_addr, uint32_t card_addr) {
  MutexLock guard(mutex());
  const Entry& entry = At(frame_addr, card_addr);
  return entry.learned ? entry.address : default_address_;
}

std::optional<CardMacAddress> CZorCardServer::GetMACAddress(uint32_t frame_addr,
                                                            uint32_t card_addr) {
  MutexLock guard(mutex());
  const Entry& entry = At(frame_addr, card_addr);
  return entry.learned ? std::optional(entry.mac) : std::nullopt;
}

void CZorCardServer::ResetCard(uint32_t frame_addr, uint32_t card_addr) {
  MutexLock guard(mutex());
  At(frame_addr, card_addr).learned = false;
}

void CZorCardServer::Reset() {
  MutexLock guard(mutex());
  for (auto& frame : cards_) {
    for (Entry& entry : frame) entry.learned = false;
  }
}

void CZorCardServer::LearnCardAddress(uint32_t frame_addr, uint32_t card_addr, in_addr address,
                                      const CardMacAddress& mac) {
  MutexLock guard(mutex());
  if (!enabled_ || !InTable(frame_addr, card_addr)) return;
  Entry& entry = At(frame_addr, card_addr);
  if (address.IsAny() || address == kBroadcastAddress || address != entry.address) return;
  entry.mac = mac;
  GetLogger().Print("Learning card address %x to frame %d ip %s %s\n", entry.card, entry.frame,
                    inet_ntoa(address).c_str(), MacText(mac).text);
  entry.learned = true;
}

bool CZorCardServer::IsCardLocal(in_addr address) {
  MutexLock guard(mutex());
  if (!enabled_) return false;
  for (const Entry* entry = Bucket(address); entry != nullptr; entry = entry->next) {
    if (entry->address == address && entry->frame == local_frame_) return true;
  }
  return false;
}

bool CZorCardServer::AssignCardAddress(uint32_t card_addr, const CardMacAddress& mac) {
  // The switch port vouches for the card: any host can claim a card address.
  if (!enabled_ || !InTable(local_frame_, card_addr) || bcm_card_has_mac(card_addr, mac) != 1) {
    return false;
  }
  Entry card;
  in_addr gateway;
  {
    MutexLock guard(mutex());
    Entry& entry = At(local_frame_, card_addr);
    entry.mac = mac;
    card = entry;
    gateway = gateway_;
  }
  GetLogger().Print("Assigning card address %x to frame %d ip %s %s\n", card.card, card.frame + 1,
                    inet_ntoa(card.address).c_str(), MacText(mac).text);
  return TellCard(card, gateway);
}

void CZorCardServer::PrintTable() {
  MutexLock guard(mutex());
  printf("Card Server Table:\n");
  for (const auto& frame : cards_) {
    for (const Entry& entry : frame) {
      if (!entry.learned) continue;
      printf("[%d][%x]: ip %s\n", entry.frame, entry.card, inet_ntoa(entry.address).c_str());
    }
  }
}

}  // namespace zor
