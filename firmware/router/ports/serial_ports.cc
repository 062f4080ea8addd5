#include "router/ports/serial_ports.h"

#include <array>

#include "base/assert.h"
#include "base/fixed_string.h"
#include "board/run_state.h"
#include "board/serial/channels.h"
#include "kernel/console.h"
#include "kernel/time.h"
#include "kernel/timer.h"
#include "router/ports/ipfb.h"
#include "router/ports/port_dump.h"
#include "router/ports/protocol_task.h"
#include "router/ports/serial_lines.h"

namespace zor {
namespace {

constexpr size_t kReadSize = 64;
constexpr int kMostWrites = 10;
constexpr size_t kBytesPerMillisecond = 4;

// The pipe's far end may itself be waiting for this end to read, so it is held up only this long.
constexpr std::chrono::milliseconds kLongestPipeStall{1000};

bool serialEcho = false;

class SerialPort {
 public:
  void Start(PortId port);

  OutQueue& output() { return output_; }
  const char* input_state() const { return input_state_ ? input_state_ : kInitializing; }
  const char* output_state() const { return output_state_ ? output_state_ : kInitializing; }
  uint32_t messages_sent() const { return messages_sent_; }
  void ClearStats() { messages_sent_ = 0; }

 private:
  static constexpr char kInitializing[] = "initializing";

  void serOutTask();
  void serPortInTask();
  bool MaySend() const;
  void Write(std::span<const uint8_t> data);
  std::span<const uint8_t> Read(std::span<uint8_t> buffer);
  void HoldUpPipe(IPFB& row) const;

  PortId port_ = 0;
  Uart* channel_ = nullptr;
  const char* input_state_ = nullptr;
  const char* output_state_ = nullptr;
  uint32_t messages_sent_ = 0;
  OutQueue output_;
  kthread_t output_thread_;
  kthread_t input_thread_;
};

std::array<SerialPort, kLastSerialPort> ports;

SerialPort& PortOf(PortId port) {
  ZOR_ASSERT(port >= kPortS1 && port <= kLastSerialPort);
  return ports[port - 1];
}

void SerialPort::Start(PortId port) {
  port_ = port;
  channel_ = SerialChannel(port);
  output_.Init();
  kthread_spawn<&SerialPort::serOutTask>(output_thread_,
                                         Format<kThreadNameLength>("SER_OUT_%s", portName(port)),
                                         kPortThreadPriority, this, kPortThreadStackSize);
  kthread_spawn<&SerialPort::serPortInTask>(input_thread_,
                                            Format<kThreadNameLength>("SER_IN_%s", portName(port)),
                                            kPortThreadPriority, this, kPortThreadStackSize);
}

// One port is this controller's own, and speaks in standby too.
bool SerialPort::MaySend() const {
  return port_ == (masterMode ? kPortFcPipe : kPortS5) || IsInControl();
}

void SerialPort::Write(std::span<const uint8_t> data) {
  for (int writes = 1;; ++writes) {
    data = data.subspan(channel_->write(data, /*wait=*/true));
    if (data.empty() || writes == kMostWrites) return;
    kthread_sleep_ms(data.size() / kBytesPerMillisecond);
  }
}

void SerialPort::serOutTask() {
  setPortConnected(port_, true);
  for (;;) {
    output_state_ = "ready";
    zor_mbuf& buffer = output_.Take();
    output_state_ = "tx data";
    if (MaySend()) {
      ++messages_sent_;
      dumpPortData(PortDirection::kOut, port_, buffer.message());
      Write(buffer.message());
    } else {
      channel_->flush_tx();
    }
    output_.Release(buffer);
  }
}

// Waits for one byte, and takes along what else has come.
std::span<const uint8_t> SerialPort::Read(std::span<uint8_t> buffer) {
  if (channel_->read(buffer.first(1), /*wait=*/true) != 1) return {};
  return buffer.first(1 + channel_->read(buffer.subspan(1), /*wait=*/false));
}

// A real line is never left unread: its receiver would overrun, and two half lines could join
// into a take that nobody sent. The pipe's writer waits instead.
void SerialPort::HoldUpPipe(IPFB& row) const {
  if (port_ != kPortFcPipe) return;
  if (semaphore* drained = getPcb(port_)->in_queue.Congestion()) {
    const uint64_t held_from = tb_msec64();
    sema_wait_for(*drained, kLongestPipeStall, "procure_one");
    HoldBrimalLine(*row.work_area, tb_msec64() - held_from);
  }
}

// A port without a framer echoes, so that a terminal on it shows what is typed.
void SerialPort::serPortInTask() {
  IPFB* row = findIpfb(port_, 0);
  const bool framed = row != nullptr && row->framer != nullptr;
  const bool no_protocol = row != nullptr && row->kind == ProtocolKind::kNone;
  input_state_ = framed ? "ready" : no_protocol ? "no protocol set" : "bad config info";
  while (!framed && masterMode) kthread_sleep_s(1);

  std::array<uint8_t, kReadSize> buffer;
  for (;;) {
    const std::span<const uint8_t> received = Read(buffer);
    if (!framed || serialEcho) {
      channel_->write(received, /*wait=*/true);
      continue;
    }
    for (const uint8_t byte : received) row->framer(byte, *row);
    HoldUpPipe(*row);
  }
}

bool HasThreads(PortId port) {
  if (masterMode) return port == kPortFcPipe;
  return port <= kPortV4 || port == kPortDV1 || port == kPortDV2;
}

}  // namespace

void serTasksInit() {
  serHwInitAll();
  for (PortId port = kPortS1; port <= kLastSerialPort; ++port) {
    if (HasThreads(port)) PortOf(port).Start(port);
  }
}

zor_mbuf* serGetOutputBuffer(PortId port) { return &PortOf(port).output().GetBuffer(); }
void serQueueOutput(zor_mbuf* buffer) { PortOf(buffer->header.port).output().Queue(*buffer); }
void serReleaseOutputBuffer(zor_mbuf* buffer) {
  PortOf(buffer->header.port).output().Release(*buffer);
}

Uart* serPortInHandler(int index) { return SerialChannel(index + 1); }

void serEchoSet(bool on) { serialEcho = on; }
bool serEchoGet() { return serialEcho; }

void serShowStatus() {
  printf("Serial port status...\n");
  printf("Port   Incoming Status   Outgoing Status\n");
  printf("****   ***************   ***************\n");
  for (PortId port = kPortS1; port <= kLastSerialPort; ++port) {
    printf("%4s   %15s   %15s\n", portName(port), PortOf(port).input_state(),
           PortOf(port).output_state());
  }
  printf("\n");
}

void serShowOutStats() {
  printf("outgoing serial port statistics...\n");
  printf("Port    Out Cmds\n");
  printf("****   **********\n");
  for (PortId port = kPortS1; port <= kLastSerialPort; ++port) {
    printf("%4s   0x%08x\n", portName(port), static_cast<unsigned>(PortOf(port).messages_sent()));
  }
  printf("\n");
}

void serShowStats() {
  serShowStatus();
  serShowOutStats();
}

void serClearOutStats() {
  for (SerialPort& port : ports) port.ClearStats();
}

}  // namespace zor
