// The stream port on one of the frame controller's serial channels: COM1 to COM5, the four Vorda
// lines, or COM6, which is the pipe to the frame controller itself.
#pragma once

#include "board/serial/uart.h"
#include "syscon/ports/interface_type.h"
#include "syscon/ports/port_io.h"

namespace zor {

struct TSerialSettings {
  int baud = 38400;
  int data_bits = 8;
  char parity = 'N';  // 'O' is odd, 'E' even, anything else none.
  int stop_bits = 1;
  bool rs422 = false;
};

class CSerialPortIO final : public IStreamPortIO {
 public:
  void InitResources() override {}
  // The kind that the port has until it is opened.
  void SetKind(EPortKind kind) { kind_ = kind; }
  // Only COM1 to COM4 take the settings. False for an interface that has no channel, or whose
  // channel another port has open, and without a baud rate. Bytes that wait in the channel are
  // kept.
  bool Open(EInterface interface, const TSerialSettings& settings = {});
  // A COM port first gets some seconds to send what has been written.
  void Shutdown() override;
  // A line that waits for room is dropped whole, as is every later one until the next Open.
  void StopSending() override;

  EPortKind GetPortType() const override { return kind_; }
  int GetPortNumber() const override { return index_; }

  bool IsConnected() const override { return true; }
  bool ConnectionChanged() override { return false; }
  // False unless open. Waits until the channel has room for all of `data` (a longer text goes a
  // kilobyte at a time), so that a line reaches the wire whole or not at all.
  bool Send(ByteSpan data) override;
  int ReceiveTimeout(MutableByteSpan buffer, int timeout_ms) override;
  // Discards what is still waiting to be sent.
  void Activate() override;

 private:
  void debugPrefix() const override;
  void WaitUntilSent();

  EPortKind kind_ = EPortKind::kNone;
  int index_ = 0;
  int channel_port_ = 0;          // The frame controller's number for the channel.
  Uart* channel_ = nullptr;       // Null unless open.
  PlatformMutexType send_mutex_;  // Keeps what one sender writes together.
  bool sending_stopped_ = false;
};

}  // namespace zor
