#include "syscon/protocols/pivo_data_layer.h"

#include <utility>

#include "base/assert.h"

namespace zor {
namespace {

constexpr uint32_t kRetryIntervalMs = 320;
constexpr uint32_t kMaxRetries = 10;

}  // namespace

void CDataLayer::InitResources() {
  if (std::exchange(initialised_, true)) return;
  CPlatformServices::MutexCreate(&layer_mutex_);
  CPlatformServices::SemaphoreCreate(&attention_, 0);
  timers_.Init();
  blocks_.InitResources();
  for (CTransmitItem& item : items_) m_freeTransmitItems.AddTail(&item);
  for (CDataLayerClient& connection : connections_) m_freeClientList.AddTail(&connection);
}

bool CDataLayer::Init(IDatagramPortIO& port, Peers peers) {
  InitResources();
  datagram_port_ = &port;
  peers_ = peers;
  RemoveAllClients();
  timers_.Clear();
  blocks_.Enable();
  return true;
}

CDataLayerClient* CDataLayer::Find(in_addr address) {
  return static_cast<CDataLayerClient*>(by_address_.Find(HashKeyOf(address)));
}

CDataLayerClient* CDataLayer::Connect(in_addr address) {
  CDataLayerClient* const connection = m_freeClientList.RemoveHead();
  if (connection == nullptr) return nullptr;
  connection->Init(address, *this, timers_, blocks_);
  by_address_.Insert(HashKeyOf(address), connection);
  m_clientList.AddTail(connection);
  return connection;
}

void CDataLayer::Disconnect(CDataLayerClient& connection) {
  connection.Reset();
  by_address_.Remove(HashKeyOf(connection.address()));
  m_clientList.Remove(&connection);
  m_freeClientList.AddTail(&connection);
}

bool CDataLayer::AddClient(in_addr address) {
  const MutexLock lock(layer_mutex_);
  return Find(address) == nullptr && Connect(address) != nullptr;
}

bool CDataLayer::RemoveClient(in_addr address) {
  const MutexLock lock(layer_mutex_);
  CDataLayerClient* const connection = Find(address);
  if (connection != nullptr) Disconnect(*connection);
  return connection != nullptr;
}

void CDataLayer::RemoveAllClients() {
  const MutexLock lock(layer_mutex_);
  for (CDataLayerClient& connection : m_clientList) Disconnect(connection);
  ZOR_ASSERT(m_freeClientList.GetCount() == MAX_DATA_LAYER_CLIENTS);
  ZOR_ASSERT(m_clientList.GetCount() == 0);
  ZOR_ASSERT(m_freeTransmitItems.GetCount() == MAX_TRANSMIT_ITEMS);
}

void CDataLayer::ResetClient(in_addr address) {
  const MutexLock lock(layer_mutex_);
  if (CDataLayerClient* const connection = Find(address)) connection->Reset();
}

bool CDataLayer::Send(bool reliable, in_addr address, ByteSpan payload, CDataBlock* block) {
  const MutexLock lock(layer_mutex_);
  CDataLayerClient* const connection = Find(address);
  if (connection == nullptr) return false;
  return reliable ? connection->QueueReliable(payload, kRetryIntervalMs, kMaxRetries, block)
                  : connection->SendUnreliable(payload);
}

// The semaphore comes first, so that a flood of datagrams does not hold up retransmissions.
void CDataLayer::WaitAndService(int timeout_ms) {
  const int ready = CPlatformServices::SemaphoreWaitEither(
      &attention_, datagram_port_->GetWaitHandle(), timeout_ms);
  if (ready == 0) ServiceClients();
  if (ready == 1) ReceiveDatagram();
}

void CDataLayer::Cancel() {
  blocks_.Cancel();
  CPlatformServices::SemaphorePost(&attention_);
}

void CDataLayer::ReceiveDatagram() {
  in_addr sender;
  const int length = datagram_port_->RecvFrom(received_, sender);
  if (length <= 0) return;
  const MutexLock lock(layer_mutex_);
  CDataLayerClient* connection = Find(sender);
  if (connection == nullptr && peers_ == Peers::kSingle) {
    if (CDataLayerClient* const previous = m_clientList.GetHead()) Disconnect(*previous);
    connection = Connect(sender);
  }
  if (connection == nullptr) return;
  connection->Receive(std::span(received_).first(static_cast<size_t>(length)));
}

void CDataLayer::ServiceClients() {
  const MutexLock lock(layer_mutex_);
  for (CDataLayerClient& connection : m_clientList) connection.OnRetryTimer();
}

void CDataLayer::SignalConnectionLost(CDataLayerClient& connection) {
  connection.NoteLost();
  CPlatformServices::SemaphorePost(&attention_);
}

void CDataLayer::SignalRetry(CDataLayerClient& connection) {
  {
    const MutexLock lock(layer_mutex_);
    connection.NoteRetryDue();
  }
  CPlatformServices::SemaphorePost(&attention_);
}

void CDataLayer::Deliver(in_addr sender, ByteSpan payload) {
  CPlatformServices::MutexUnlock(&layer_mutex_);
  OnReceive(sender, payload);
  CPlatformServices::MutexLock(&layer_mutex_);
}

bool CDataLayer::SendTo(in_addr address, ByteSpan datagram) {
  return datagram_port_->SendTo(address, datagram);
}

}  // namespace zor
