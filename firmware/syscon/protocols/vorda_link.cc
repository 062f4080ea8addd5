#include "syscon/protocols/vorda_link.h"

#include <array>

namespace zor {
namespace {

constexpr int kPanelGapMs = 10;
constexpr uint32_t kLongestPauseMs = 999;
constexpr int kBadFrameIndicationMs = 1000;

}  // namespace

void CVordaLink::Init(IStreamPortIO* port, bool noPacing) {
  port_ = port;
  pacing_ = !noPacing;
  gap_ms_ = 0;
  sent_tick_ = 0;
  ResetReceive();
}

void CVordaLink::ResetReceive() {
  collector_.Reset();
  frame_complete_ = false;
}

void CVordaLink::DiscardInput() {
  std::array<uint8_t, VordaFrameCollector::kMaxBody> buffer;
  while (port_ != nullptr && port_->ReceiveTimeout(buffer, 0) == std::ssize(buffer)) {
  }
}

bool CVordaLink::Receive(int timeout_ms) {
  frame_complete_ = false;
  if (timeout_ms <= 0) return false;
  if (port_ == nullptr) {
    CPlatformServices::Sleep(timeout_ms);
    return false;
  }
  const uint32_t deadline = CPlatformServices::GetTickMs() + static_cast<uint32_t>(timeout_ms);
  while (const uint32_t left =
             CPlatformServices::TimeUntil(CPlatformServices::GetTickMs(), deadline)) {
    std::array<uint8_t, VordaFrameCollector::kMaxBody + 1> buffer;
    const MutableByteSpan wanted = std::span(buffer).first(collector_.wanted());
    const int count = port_->ReceiveTimeout(wanted, static_cast<int>(left));
    if (count < 0) CPlatformServices::Sleep(1);  // A failed connection answers at once.
    if (count <= 0) continue;
    for (const uint8_t byte : wanted.first(static_cast<size_t>(count))) {
      const VordaFrameCollector::Result result = collector_.Feed(byte);
      if (result == VordaFrameCollector::Result::kBadChecksum) {
        CPlatformServices::Indicate(EIndicator::kBadVordaFrame, kBadFrameIndicationMs);
      } else if (result == VordaFrameCollector::Result::kFrame) {
        frame_complete_ = true;
        gap_ms_ = 0;
        return true;
      }
    }
  }
  return false;
}

std::optional<TVordaBody> CVordaLink::GetFrame() const {
  return frame_complete_ ? std::optional(collector_.body()) : std::nullopt;
}

bool CVordaLink::Send(ByteSpan frame, int gap_ms) {
  if (port_ == nullptr) return false;
  if (gap_ms_ != 0) {
    const uint32_t pause = CPlatformServices::TimeUntil(
        CPlatformServices::GetTickMs(), sent_tick_ + static_cast<uint32_t>(gap_ms_));
    if (pause > 0 && pause <= kLongestPauseMs) CPlatformServices::Sleep(static_cast<int>(pause));
  }
  gap_ms_ = pacing_ ? gap_ms : 0;
  sent_tick_ = CPlatformServices::GetTickMs();
  return port_->Send(frame);
}

bool CVordaLink::SendFrame(ByteSpan frame, int gap_ms) {
  ResetReceive();
  return Send(frame, gap_ms);
}

bool CVordaLink::SendShortCommand(uint8_t address, EVordaCommand command, int gap_ms) {
  return SendFrame(BuildShortFrame(command, address), gap_ms);
}

bool CVordaLink::SendData(uint8_t address, EVordaCommand command, ByteSpan data, int gap_ms) {
  return SendFrame(BuildDataFrame(command, address, data), gap_ms);
}

bool CVordaLink::SendRefused(uint8_t address) {
  return SendShortCommand(address, EVordaCommand::kRefused, kPanelGapMs);
}

bool CVordaLink::SendDumbClear(uint8_t address) {
  return SendShortCommand(address, EVordaCommand::kDumbClear, kPanelGapMs);
}

bool CVordaLink::SendDumbSetup(uint8_t address, uint8_t panel_kind) {
  return SendData(address, EVordaCommand::kDumbSetup, {&panel_kind, 1}, kPanelGapMs);
}

}  // namespace zor
