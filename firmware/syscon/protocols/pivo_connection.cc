#include "syscon/protocols/pivo_connection.h"

#include <utility>

#include "base/byte_order.h"

namespace zor {
namespace {

constexpr uint8_t kRestartSequence = 0;
constexpr uint8_t kHalfOfSequences = 128;

void OnTimerExpired(int32_t /*id*/, void* services, void* connection) {
  static_cast<IDataLayerServices*>(services)->SignalRetry(
      *static_cast<CDataLayerClient*>(connection));
}

}  // namespace

std::array<uint8_t, THashEntry::kMaxKeyLength> HashKeyOf(in_addr address) {
  std::array<uint8_t, THashEntry::kMaxKeyLength> key;
  StoreBe32(key.data(), address.s_addr);
  return key;
}

uint8_t CDataLayerClient::Successor(uint8_t sequence) {
  return static_cast<uint8_t>(sequence == kLastSequence ? 1 : sequence + 1);
}

void CDataLayerClient::Init(in_addr address, IDataLayerServices& services, CTimerQueue& timers,
                            CDataBlockManager& blocks) {
  address_ = address;
  services_ = &services;
  timers_ = &timers;
  blocks_ = &blocks;
  Reset();
}

void CDataLayerClient::Reset() {
  for (CTransmitItem& item : queue_) Release(item);
  next_sequence_ = kRestartSequence;
  last_accepted_ = kLastSequence;
  fresh_ = true;
  retry_signalled_ = false;
  lost_signalled_ = false;
  reset_happened_ = true;
}

void CDataLayerClient::GiveUp() {
  Reset();
  services_->SignalConnectionLost(*this);
}

void CDataLayerClient::Release(CTransmitItem& item) {
  timers_->CancelTimer(item.timer);
  if (item.block != nullptr) blocks_->RemoveUser(*item.block, this);
  queue_.Remove(&item);
  services_->FreeTransmitItem(item);
}

bool CDataLayerClient::QueueReliable(ByteSpan payload, uint32_t interval_ms, uint32_t max_retries,
                                     CDataBlock* block) {
  const bool queued = !payload.empty() && Enqueue(payload, interval_ms, max_retries, block);
  SendHead();
  return queued;
}

bool CDataLayerClient::Enqueue(ByteSpan payload, uint32_t interval_ms, uint32_t max_retries,
                               CDataBlock* block) {
  CTransmitItem* const item = services_->AllocTransmitItem();
  if (item == nullptr) return false;
  if (block != nullptr && !blocks_->AddUser(*block, this)) {
    services_->FreeTransmitItem(*item);
    return false;
  }
  item->payload = payload;
  item->block = block;
  item->sequence = std::exchange(next_sequence_, Successor(next_sequence_));
  item->interval_ms = interval_ms;
  item->max_retries = max_retries;
  item->send_count = 0;
  item->timer = CTimerQueue::kNoTimer;
  return queue_.AddTail(item);
}

bool CDataLayerClient::SendHead(bool retry_now) {
  CTransmitItem* const head = queue_.GetHead();
  if (head == nullptr) return false;
  const uint32_t now = CPlatformServices::GetTickMs();
  if (head->send_count != 0 && !retry_now &&
      CPlatformServices::TickDiff(now, head->send_tick) < head->interval_ms) {
    return false;
  }
  if (head->send_count > head->max_retries) {
    GiveUp();
    return false;
  }
  SendSequenced(head->sequence, head->payload);
  ++head->send_count;
  head->send_tick = now;
  retry_signalled_ = false;  // Any such signal was for an earlier transmission.
  timers_->CancelTimer(head->timer);
  head->timer = timers_->AddTimer(head->interval_ms, OnTimerExpired, services_, this);
  return true;
}

void CDataLayerClient::OnRetryTimer() {
  if (std::exchange(retry_signalled_, false)) SendHead(/*retry_now=*/true);
}

bool CDataLayerClient::SendSequenced(uint8_t sequence, ByteSpan payload) {
  const bool sent = Transmit({.sequenced = true,
                              .sequence = sequence,
                              .acknowledge = fresh_ ? uint8_t{0} : last_accepted_,
                              .payload = payload});
  acknowledge_sent_ |= sent;
  return sent;
}

bool CDataLayerClient::Transmit(const TPivoDatagram& datagram) {
  std::array<uint8_t, kMaxPivoDatagram> buffer;
  return services_->SendTo(address_, datagram.Write(buffer));
}

void CDataLayerClient::Receive(ByteSpan bytes) {
  const std::optional<TPivoDatagram> datagram = TPivoDatagram::Parse(bytes);
  if (!datagram) return;
  if (!datagram->sequenced) return services_->Deliver(address_, datagram->payload);

  ProcessAck(datagram->acknowledge);
  const bool has_payload = !datagram->payload.empty();
  if (has_payload) {
    acknowledge_sent_ = false;
    if (Accept(datagram->sequence)) {
      reset_happened_ = false;
      services_->Deliver(address_, datagram->payload);
      if (reset_happened_) return;
    }
  }
  if (!SendHead() && has_payload && !acknowledge_sent_) SendSequenced(0, {});
}

// Only the head is ever in flight.
void CDataLayerClient::ProcessAck(uint8_t acknowledge) {
  CTransmitItem* const head = queue_.GetHead();
  if (head != nullptr && head->send_count != 0 &&
      static_cast<uint8_t>(acknowledge - head->sequence) < kHalfOfSequences) {
    Release(*head);
  }
}

bool CDataLayerClient::Accept(uint8_t sequence) {
  if (sequence == last_accepted_) return false;
  if (sequence == kRestartSequence) {
    if (!fresh_) GiveUp();
    fresh_ = false;
  } else if (sequence != Successor(last_accepted_)) {
    return false;
  }
  last_accepted_ = sequence;
  return true;
}

}  // namespace zor
