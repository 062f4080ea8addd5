#include "syscon/ports/serial_port_io.h"

#include <algorithm>
#include <array>
#include <optional>

#include "board/serial/byte_ring.h"
#include "kernel/console.h"
#include "router/ports/port_ids.h"
#include "router/ports/serial_lines.h"
#include "router/ports/serial_ports.h"

namespace zor {
namespace {

// Long enough for a full transmit ring at 1200 baud.
constexpr int kLongestDrainMs = 10'000;
constexpr int kDrainPollMs = 10;
// While the channel is full. At 38400 baud the line takes 19 bytes meanwhile, of 1024 waiting.
constexpr int kRoomPollMs = 5;

// A channel has room for one reader: a second would steal bytes, or trip the channel's assertion.
std::array<bool, kLastSerialPort + 1> channel_is_open;

std::optional<PortId> ChannelOf(EInterface interface) {
  if (interface == kPipeInterface) return kPortScPipe;
  if (IsVordaInterface(interface)) return kPortV1 + SerialIndex(interface);
  if (IsComInterface(interface) && interface < kPipeInterface) {
    return kPortS1 + SerialIndex(interface);
  }
  return std::nullopt;
}

Parity ParityOf(char letter) {
  if (letter == 'O') return Parity::kOdd;
  return letter == 'E' ? Parity::kEven : Parity::kNone;
}

int ReadChannel(Uart& channel, MutableByteSpan buffer, int timeout_ms) {
  if (CPlatformServices::SemaphoreWaitEither(channel.read_begin(1), nullptr, timeout_ms) == 0) {
    return channel.read(buffer, /*wait=*/false);
  }
  channel.read_cancel();
  return 0;
}

// Serves a reader of single bytes from larger reads, as each read costs three locks and a
// semaphore.
class ReadAhead {
 public:
  int Read(Uart& channel, MutableByteSpan buffer, int timeout_ms) {
    if (unread_.empty()) unread_ = ByteSpan(bytes_).first(ReadChannel(channel, bytes_, timeout_ms));
    const size_t count = std::min(buffer.size(), unread_.size());
    std::ranges::copy(unread_.first(count), buffer.begin());
    unread_ = unread_.subspan(count);
    return static_cast<int>(count);
  }

 private:
  static constexpr size_t kSize = 64;
  std::array<uint8_t, kSize> bytes_{};
  ByteSpan unread_;
};

// All the router's tallies come through the pipe. Like the channel, this outlasts a configuration.
ReadAhead pipe_read_ahead;

}  // namespace

bool CSerialPortIO::Open(EInterface interface, const TSerialSettings& settings) {
  Shutdown();
  const std::optional<PortId> port = ChannelOf(interface);
  if (!port || channel_is_open[*port]) return false;
  const bool takes_settings = *port <= kPortS4;
  // Such a line would crawl, and hold back every other port.
  if (takes_settings && settings.baud <= 0) return false;

  kind_ = IsComInterface(interface) ? EPortKind::kSerial : EPortKind::kVorda;
  index_ = SerialIndex(interface);
  channel_port_ = *port;
  channel_ = serPortInHandler(*port - 1);
  sending_stopped_ = false;
  channel_is_open[*port] = true;
  if (takes_settings) {
    const LineSettings line = {.baud = settings.baud,
                               .data_bits = settings.data_bits,
                               .parity = ParityOf(settings.parity),
                               .stop_bits = settings.stop_bits,
                               .flow = 0};
    // Configuring drops the bytes in the hardware, and a line without one of them is another take.
    if (!channel_->is_configured_as(line)) channel_->configure(line);
    serSetPortStandard(*port, /*rs232=*/!settings.rs422);
  }
  return true;
}

void CSerialPortIO::Shutdown() {
  if (channel_ == nullptr) return;
  if (kind_ == EPortKind::kSerial) WaitUntilSent();
  channel_is_open[channel_port_] = false;
  channel_ = nullptr;
  index_ = 0;
}

// The next Activate would discard the rest, and what follows would end a half-sent line: ".SV1,234"
// cut after the 2 is a good take of the wrong source.
void CSerialPortIO::WaitUntilSent() {
  for (int waited = 0; waited < kLongestDrainMs && channel_->tx_busy(); waited += kDrainPollMs) {
    CPlatformServices::Sleep(kDrainPollMs);
  }
}

// A slow line, or one whose peer holds it up, must not keep a protocol from shutting down: so the
// wait is one that a stop can end. A write that waited in the channel could not be ended without
// leaving part of a line behind, to be completed by the next, and ".SV1,2" followed by "34\r" is a
// good take of the wrong source.
bool CSerialPortIO::Send(ByteSpan data) {
  if (channel_ == nullptr) return false;
  const MutexLock one_at_a_time(send_mutex_);
  while (!data.empty() && !sending_stopped_) {
    const size_t part = std::min<size_t>(data.size(), kSerialRingSize);
    if (channel_->tx_room() < part) {
      CPlatformServices::Sleep(kRoomPollMs);
    } else {
      data = data.subspan(static_cast<size_t>(channel_->write(data.first(part), /*wait=*/false)));
    }
  }
  return true;
}

void CSerialPortIO::StopSending() { sending_stopped_ = true; }

int CSerialPortIO::ReceiveTimeout(MutableByteSpan buffer, int timeout_ms) {
  if (channel_ == nullptr) {
    if (timeout_ms > 0) CPlatformServices::Sleep(timeout_ms);
    return 0;
  }
  if (channel_port_ == kPortScPipe) return pipe_read_ahead.Read(*channel_, buffer, timeout_ms);
  return ReadChannel(*channel_, buffer, timeout_ms);
}

void CSerialPortIO::Activate() {
  if (channel_ != nullptr) channel_->flush_tx();
}

void CSerialPortIO::debugPrefix() const {
  printf("serial ");
  PrintIdentity();
}

}  // namespace zor
