#include "router/ports/ethernet_ports.h"

#include <array>
#include <utility>

#include "base/assert.h"
#include "base/fixed_string.h"
#include "kernel/mutex.h"
#include "kernel/time.h"
#include "kernel/timer.h"
#include "net/socket.h"
#include "router/ports/ipfb.h"
#include "router/ports/port_dump.h"
#include "router/ports/protocol_task.h"

namespace zor {
namespace {

constexpr uint16_t kTcpPortBase = 3721;  // Plus the port id.
constexpr int kNoSocket = -1;
constexpr int kBacklog = 1;
constexpr size_t kReadSize = 32;
constexpr std::chrono::milliseconds kAcceptRetryPause{100};
constexpr std::chrono::seconds kDeadPortSleep{60};

// The input thread takes and drops clients; the output thread sends to them. A send can wait for
// as long as the client likes, so it is made without the mutex, and a socket that is dropped in
// the middle of one is closed by the sender. Its descriptor thus cannot pass to anyone else while
// it is in use.
class EthernetPort {
 public:
  void Start(PortId port);
  OutQueue& output() { return output_; }

 private:
  void ethInTask();
  void ethOutTask();
  bool Listen();
  void ServeClient();
  bool Receive();
  void TakeClient(int fd);
  void DropClient();
  void Send(const zor_mbuf& buffer);

  PCB* pcb_ = nullptr;
  IPFB* row_ = nullptr;  // Null for the port without a protocol.
  int listener_ = 0;
  OutQueue output_;
  kthread_t output_thread_;
  kthread_t input_thread_;

  kthread_mutex_t mutex_;  // Guards the next three, and the PCB's client number.
  int client_ = 0;         // Only the input thread changes it.
  int sending_to_ = 0;
  bool sender_closes_ = false;
};

std::array<EthernetPort, kPortCount - kLastSerialPort> ports;

EthernetPort& PortOf(PortId port) {
  ZOR_ASSERT(port >= kPortE1 && port <= kPortCount);
  return ports[port - kPortE1];
}

void EthernetPort::Start(PortId port) {
  pcb_ = getPcb(port);
  row_ = findIpfb(port, 0);
  if (row_ != nullptr && row_->framer == nullptr) row_ = nullptr;
  client_ = kNoSocket;
  sending_to_ = kNoSocket;
  output_.Init();
  kthread_spawn<&EthernetPort::ethOutTask>(output_thread_,
                                           Format<kThreadNameLength>("ETH_OUT_%s", portName(port)),
                                           kPortThreadPriority, this, kPortThreadStackSize);
  kthread_spawn<&EthernetPort::ethInTask>(input_thread_,
                                          Format<kThreadNameLength>("ETH_IN_%s", portName(port)),
                                          kPortThreadPriority, this, kPortThreadStackSize);
}

bool EthernetPort::Listen() {
  listener_ = socket();
  if (listener_ == kNoSocket) return false;
  const sockaddr local{kAnyAddress, static_cast<uint16_t>(kTcpPortBase + pcb_->port)};
  if (bind(listener_, local) == 0 && listen(listener_, kBacklog) == 0) return true;
  socket_close(listener_);
  return false;
}

void EthernetPort::ethInTask() {
  if (!Listen()) {
    for (;;) kthread_sleep_for(kDeadPortSleep);
  }

  for (;;) {
    if (client_ != kNoSocket) {
      ServeClient();
    } else if (const int fd = accept(listener_, nullptr); fd != kNoSocket) {
      TakeClient(fd);
    } else {
      kthread_sleep_for(kAcceptRetryPause);
    }
  }
}

// Waits for a newer connection or for data, and deals with it. A client that is too far ahead of
// its answers is left unread, so that TCP makes it wait; it can be replaced all the same.
void EthernetPort::ServeClient() {
  NetError error{};
  semaphore* const connection = accept_begin(listener_, &error);
  if (connection == nullptr) return DropClient();

  semaphore* const drained = row_ != nullptr ? pcb_->in_queue.Congestion() : nullptr;
  semaphore* const data = drained == nullptr ? recv_begin(client_, &error) : nullptr;
  if (drained == nullptr && data == nullptr) {
    so_sleepcan(listener_);
    return DropClient();
  }

  const uint64_t held_from = tb_msec64();
  const int first = procure_many({connection, data, drained}, nullptr, "procure_one");
  // While the port left the client unread, the rest of a line may have been waiting all along.
  if (drained != nullptr) HoldBrimalLine(*row_->work_area, tb_msec64() - held_from);
  if (first == 0) {
    if (data != nullptr) recv_cancel(client_);
    DropClient();
    if (const int fd = accept_complete(listener_, nullptr, &error); fd != kNoSocket) TakeClient(fd);
    return;
  }
  so_sleepcan(listener_);
  if (data != nullptr && !Receive()) DropClient();
}

// Returns false when the client has gone.
bool EthernetPort::Receive() {
  recv_complete(client_);
  std::array<uint8_t, kReadSize> buffer;
  const int count = recv(client_, buffer);
  if (row_ != nullptr) {
    for (int i = 0; i < count; ++i) row_->framer(buffer[i], *row_);
  }
  return count > 0;
}

void EthernetPort::TakeClient(int fd) {
  // The half line that the last client left behind must not join this one's first.
  if (row_ != nullptr) brmlFramerInit(*row_->work_area);
  const MutexLock lock(mutex_);
  client_ = fd;
  setPortConnected(pcb_->port, true);
}

void EthernetPort::DropClient() {
  const MutexLock lock(mutex_);
  setPortConnected(pcb_->port, false);
  const int fd = std::exchange(client_, kNoSocket);
  if (fd != sending_to_) {
    socket_close(fd);
    return;
  }
  // This ends the send. The connection is then reset: a client that has stopped reading would
  // never see it closed, and keep its socket out of the pool.
  shutdown(fd, Shutdown::kBoth);
  setsockopt(fd, SocketOption::kLinger, Linger{.on = true, .seconds = 0});
  sender_closes_ = true;
}

// What was meant for a client that has gone is dropped, never passed to the next one.
void EthernetPort::Send(const zor_mbuf& buffer) {
  {
    const MutexLock lock(mutex_);
    if (client_ == kNoSocket || buffer.header.client != pcb_->client) return;
    sending_to_ = client_;
  }
  dumpPortData(PortDirection::kOut, pcb_->port, buffer.message());
  send(sending_to_, buffer.message());

  const MutexLock lock(mutex_);
  if (std::exchange(sender_closes_, false)) socket_close(sending_to_);
  sending_to_ = kNoSocket;
}

void EthernetPort::ethOutTask() {
  for (;;) {
    zor_mbuf& buffer = output_.Take();
    Send(buffer);
    output_.Release(buffer);
  }
}

}  // namespace

void ethInit() {
  for (PortId port = kPortE1; port <= kPortCount; ++port) PortOf(port).Start(port);
}

zor_mbuf* ethGetOutputBuffer(PortId port) { return &PortOf(port).output().GetBuffer(); }
void ethQueueOutput(zor_mbuf* buffer) { PortOf(buffer->header.port).output().Queue(*buffer); }
void ethReleaseOutputBuffer(zor_mbuf* buffer) {
  PortOf(buffer->header.port).output().Release(*buffer);
}

}  // namespace zor
