// One end of a Vorda link on a stream port: it sends frames, with a pause after each in which the
// other end can answer, and waits for whole frames. It has no lock.
#pragma once

#include <cstdint>
#include <optional>

#include "syscon/ports/port_io.h"
#include "syscon/protocols/vorda_frame.h"

namespace zor {

class CVordaLink {
 public:
  // `port` may be null: then nothing is sent and nothing arrives.
  void Init(IStreamPortIO* port, bool noPacing);
  void InitWithPacing(IStreamPortIO* port) { Init(port, false); }

  // The controller's own address on every link.
  static uint8_t OwnAddress() { return static_cast<uint8_t>(CPlatformServices::GetLinkAddress()); }

  // Drops a partial frame, and forgets the last whole one.
  void ResetReceive();
  // Drops the bytes that wait in the port.
  void DiscardInput();
  // True when a sound frame has arrived in time. A frame may take several calls.
  bool Receive(int timeout_ms);
  // That frame. Its data last until the next Receive.
  std::optional<TVordaBody> GetFrame() const;

  // Waits out the gap of the previous frame, unless a frame has arrived since, and sends. The next
  // frame is held back for `gap_ms`. Each of these returns whether the port took the frame.
  bool Send(ByteSpan frame, int gap_ms);

  // These call ResetReceive first, so that the answer is not mixed with older bytes.
  bool SendFrame(ByteSpan frame, int gap_ms);
  bool SendShortCommand(uint8_t address, EVordaCommand command, int gap_ms);
  bool SendData(uint8_t address, EVordaCommand command, ByteSpan data, int gap_ms);
  bool SendRefused(uint8_t address);
  bool SendDumbClear(uint8_t address);
  bool SendDumbSetup(uint8_t address, uint8_t panel_kind);

 private:
  IStreamPortIO* port_ = nullptr;
  bool pacing_ = false;
  int gap_ms_ = 0;
  uint32_t sent_tick_ = 0;
  VordaFrameCollector collector_;
  bool frame_complete_ = false;
};

}  // namespace zor
