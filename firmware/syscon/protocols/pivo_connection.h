// The connection to one Pivo peer: messages are numbered, sent one at a time, and repeated until
// they are acknowledged. Everything here runs under the data layer's mutex.
#pragma once

#include <array>
#include <cstdint>

#include "base/linked_list.h"
#include "net/address.h"
#include "syscon/core/hash_table.h"
#include "syscon/protocols/pivo_data_blocks.h"
#include "syscon/protocols/pivo_timer_queue.h"
#include "syscon/protocols/pivo_wire.h"

namespace zor {

// The key under which a hash table holds a peer.
std::array<uint8_t, THashEntry::kMaxKeyLength> HashKeyOf(in_addr address);

// One reliable message in a connection's queue.
struct CTransmitItem : ListNode<> {
  ByteSpan payload;
  CDataBlock* block = nullptr;  // Holds the payload, unless that is constant.
  uint8_t sequence = 0;
  uint32_t interval_ms = 0;
  uint32_t max_retries = 0;
  uint32_t send_count = 0;
  uint32_t send_tick = 0;
  int32_t timer = CTimerQueue::kNoTimer;
};

// What a connection needs of the data layer.
class IDataLayerServices {
 public:
  virtual void SignalConnectionLost(CDataLayerClient& connection) = 0;
  // Called on the timer's thread, without the mutex.
  virtual void SignalRetry(CDataLayerClient& connection) = 0;
  virtual CTransmitItem* AllocTransmitItem() = 0;
  virtual void FreeTransmitItem(CTransmitItem& item) = 0;
  // Passes a payload upwards, and releases the mutex meanwhile.
  virtual void Deliver(in_addr sender, ByteSpan payload) = 0;
  virtual bool SendTo(in_addr address, ByteSpan datagram) = 0;

 protected:
  ~IDataLayerServices() = default;
};

class CDataLayerClient : public THashEntry, public ListNode<> {
 public:
  void Init(in_addr address, IDataLayerServices& services, CTimerQueue& timers,
            CDataBlockManager& blocks);
  // Drops what is queued, and starts the numbering again in both directions.
  void Reset();

  in_addr address() const { return address_; }

  bool SendUnreliable(ByteSpan payload) { return Transmit({.payload = payload}); }
  // False when the payload is empty or a pool is exhausted. `block` may be null.
  bool QueueReliable(ByteSpan payload, uint32_t interval_ms, uint32_t max_retries,
                     CDataBlock* block);

  void Receive(ByteSpan bytes);

  void NoteRetryDue() { retry_signalled_ = true; }
  // Repeats the message in flight, if that was noted as due.
  void OnRetryTimer();

  // Whether the peer has stopped acknowledging, or has restarted, since the last Reset from above.
  void NoteLost() { lost_signalled_ = true; }
  bool WasLost() const { return lost_signalled_; }

 private:
  static constexpr uint8_t kLastSequence = 0xff;  // Also stands for "none accepted yet".

  static uint8_t Successor(uint8_t sequence);

  bool Enqueue(ByteSpan payload, uint32_t interval_ms, uint32_t max_retries, CDataBlock* block);
  // Returns whether it sent anything.
  bool SendHead(bool retry_now = false);
  bool SendSequenced(uint8_t sequence, ByteSpan payload);
  bool Transmit(const TPivoDatagram& datagram);
  void ProcessAck(uint8_t acknowledge);
  bool Accept(uint8_t sequence);
  void Release(CTransmitItem& item);
  void GiveUp();

  in_addr address_;
  IDataLayerServices* services_ = nullptr;
  CTimerQueue* timers_ = nullptr;
  CDataBlockManager* blocks_ = nullptr;

  CLinkedList<CTransmitItem> queue_;
  uint8_t next_sequence_ = 0;
  uint8_t last_accepted_ = kLastSequence;
  bool fresh_ = true;  // The peer's message 0 has not come yet.
  bool acknowledge_sent_ = false;
  bool retry_signalled_ = false;
  bool lost_signalled_ = false;
  bool reset_happened_ = false;
};

}  // namespace zor
