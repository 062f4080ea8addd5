// Ordered, acknowledged messages, and plain datagrams, to up to 128 peers on one UDP port. The
// protocol that derives from it lends its thread to WaitAndService; any thread may send.
//
// A protocol's own mutex comes before the layer's, which is never held during OnReceive.
#pragma once

#include <array>
#include <cstddef>

#include "syscon/ports/port_io.h"
#include "syscon/protocols/pivo_connection.h"

namespace zor {

inline constexpr size_t MAX_DATA_LAYER_CLIENTS = 128;
inline constexpr size_t MAX_TRANSMIT_ITEMS = 2560;

class CDataLayer : private IDataLayerServices {
 public:
  enum class Peers {
    kKnown,   // Datagrams from an address that was not added are dropped.
    kSingle,  // Whoever sends becomes the one peer.
  };

  // Creates the kernel objects and the timer's thread; later calls do nothing.
  void InitResources();
  // Binds the port, with no connections.
  bool Init(IDatagramPortIO& port, Peers peers = Peers::kKnown);

  // False when the address has a connection already, or none is left.
  bool AddClient(in_addr address);
  bool RemoveClient(in_addr address);
  void RemoveAllClients();
  void ResetClient(in_addr address);

  // A reliable payload must lie in `block`, or else outlast the connection. False when the address
  // has no connection, or the message could not be queued.
  bool Send(bool reliable, in_addr address, ByteSpan payload, CDataBlock* block);

  // To send one payload to many: allocate, fill, Send to each, release. Blocks come free only on
  // the thread that calls WaitAndService, so that one must give a time-out of 0.
  CDataBlock* AllocBlock(size_t length, int timeout_ms) {
    return blocks_.AllocBlock(length, timeout_ms);
  }
  void ReleaseBlock(CDataBlock& block) { blocks_.ReleaseIfUnclaimed(block); }
  bool HasFreeBlock() const { return blocks_.HasFreeBlock(); }

  // Waits for a datagram or a retransmission that is due, and handles it.
  void WaitAndService(int timeout_ms);
  // Ends that wait, and every wait for a block until the next Init.
  void Cancel();

 protected:
  ~CDataLayer() = default;

  // `payload` lasts for the call.
  virtual void OnReceive(in_addr sender, ByteSpan payload) = 0;

 private:
  void ReceiveDatagram();
  void ServiceClients();

  CDataLayerClient* Find(in_addr address);
  CDataLayerClient* Connect(in_addr address);
  void Disconnect(CDataLayerClient& connection);

  void SignalConnectionLost(CDataLayerClient& connection) override;
  void SignalRetry(CDataLayerClient& connection) override;
  CTransmitItem* AllocTransmitItem() override { return m_freeTransmitItems.RemoveHead(); }
  void FreeTransmitItem(CTransmitItem& item) override { m_freeTransmitItems.AddTail(&item); }
  void Deliver(in_addr sender, ByteSpan payload) override;
  bool SendTo(in_addr address, ByteSpan datagram) override;

  bool initialised_ = false;
  IDatagramPortIO* datagram_port_ = nullptr;
  Peers peers_ = Peers::kKnown;
  PlatformSemaphoreType attention_;
  std::array<uint8_t, kMaxPivoDatagram> received_{};
  CTimerQueue timers_;
  CDataBlockManager blocks_;

  PlatformMutexType layer_mutex_;  // Guards all below.
  CHashTable by_address_;
  CLinkedList<CDataLayerClient> m_clientList;
  CLinkedList<CDataLayerClient> m_freeClientList;
  CLinkedList<CTransmitItem> m_freeTransmitItems;
  std::array<CDataLayerClient, MAX_DATA_LAYER_CLIENTS> connections_;
  std::array<CTransmitItem, MAX_TRANSMIT_ITEMS> items_;
};

}  // namespace zor
