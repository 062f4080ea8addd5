#include "syscon/protocols/brimal_stream.h"

#include <algorithm>
#include <utility>

#include "syscon/core/device_manager.h"
#include "syscon/core/protocol_manager.h"

namespace zor {
namespace {

constexpr int kReceiveTimeoutMs = 10;
// A serial driver hands a steady stream over in chunks, a quarter of a second apart at 1200 baud.
constexpr uint32_t kLongestRestOfLineMs = 500;
constexpr std::string_view kRefreshRequest = ".P\r";

class PeriodTimer {
 public:
  explicit PeriodTimer(TPeriod period) : period_(period) { Restart(); }

  bool HasExpired() const {
    return period_.enabled && CPlatformServices::TickDiff(CPlatformServices::GetTickMs(), start_) >=
                                  period_.interval_ms;
  }
  void Restart() { start_ = CPlatformServices::GetTickMs(); }

 private:
  TPeriod period_;
  uint32_t start_ = 0;
};

}  // namespace

void CBrimalStream::BindPort(IStreamPortIO* port, CProtocolManager* manager) {
  stream_ = port;
  lineBuffer.Clear();
  newly_connected_ = false;
  refreshPending = true;
  ackSeen = false;
  CMappedProtocol::Init(manager);
}

void CBrimalStream::ProtocolThreadMain() {
  if (stream_ == nullptr) {
    while (IsRunning()) CPlatformServices::Sleep(kReceiveTimeoutMs);
    return;
  }
  PeriodTimer refresh(GetPeriodicRefresh());
  PeriodTimer poll(GetPeriodicPoll());
  stream_->Activate();
  WriteText(kRefreshRequest);
  BeginSession();

  while (IsRunning()) {
    Receive(kReceiveTimeoutMs);
    if ((std::exchange(newly_connected_, false) && RefreshesOnConnection()) ||
        (RefreshesOnRequest() && std::exchange(refreshPending, false))) {
      Refresh(/*full=*/true);
    }
    if (refresh.HasExpired()) {
      Refresh(/*full=*/false);
      refresh.Restart();
    }
    if (poll.HasExpired()) {
      EndPollPeriod();
      poll.Restart();
    }
  }
  if (stream_->GetPortType() == EPortKind::kSerial) FinishLine();
}

// The pipe and the serial lines outlast a reconfiguration, and a line cut in two would be lost.
void CBrimalStream::FinishLine() {
  const PeriodTimer patience({.enabled = true, .interval_ms = kLongestRestOfLineMs});
  while (lineBuffer.IsMidLine() && !patience.HasExpired()) Receive(kReceiveTimeoutMs);
}

// One byte at a time, so that what a serial port holds beyond the last line stays there for the
// next configuration.
bool CBrimalStream::Receive(int timeout_ms) {
  uint8_t byte = 0;
  const bool received = stream_->ReceiveTimeout({&byte, 1}, timeout_ms) > 0;
  if (stream_->ConnectionChanged()) {
    lineBuffer.Clear();
    newly_connected_ = true;
  }
  if (!received) return false;
  if (const auto line = lineBuffer.Feed(static_cast<char>(byte))) HandleLine(*line);
  return true;
}

void CBrimalStream::HandleLine(std::string_view text) {
  TBrimalMessage message;
  if (BrimalParseMessage(message, text)) {
    Dispatch(message);
  } else {
    SendError();
  }
}

void CBrimalStream::Refresh(bool full) {
  if (!full) return RefreshDest(NextRefreshDest());
  const auto can_go_on = [&] {
    return IsRunning() && stream_ != nullptr && stream_->IsConnected() && !newly_connected_;
  };
  for (TSrcDest dest = GetWindowStart(); dest < WindowLimit() && can_go_on(); ++dest) {
    RefreshDest(dest);
    // The answers to a whole window are more than a port can hold.
    while (can_go_on() && Receive(/*timeout_ms=*/0)) {
    }
  }
}

void CBrimalStream::RefreshDest(TSrcDest dest) {
  if (!IsScDest(dest)) return;
  for (int level = 0; level < kScLevels; ++level) {
    if (HasLevel(GetValidLevels(), level)) SendInterrogate(dest, LevelBit(level));
  }
  // A view learnt again holds the locks too: they are the outputs' under the new map.
  if (LearnsView()) SendLockQuery(dest);
}

bool CBrimalStream::RefreshesOnRequest() const {
  return RefreshesOnConnection() && stream_ != nullptr &&
         stream_->GetPortType() == EPortKind::kSerial;
}

bool CBrimalStream::ExpectsInterrogateReplies() const {
  return RefreshesOnConnection() || GetPeriodicRefresh().enabled;
}

TSrcDest CBrimalStream::WindowLimit() const {
  return static_cast<TSrcDest>(std::min(GetWindowEnd() + 1, kScDests));
}

void CBrimalStream::ReportPeerStatus() {
  const bool online = std::exchange(ackSeen, false);
  GetManager()->GetDeviceManager()->SetDeviceStatus(
      GetDeviceId(), online ? EDeviceStatus::kOnline : EDeviceStatus::kOffline, this);
}

bool CBrimalStream::SendSalvo(int salvo) {
  return Send({.kind = BRIMAL_FIRE_SALVO, .salvo = static_cast<uint32_t>(salvo) + 1});
}

bool CBrimalStream::WriteText(std::string_view text) {
  return stream_ != nullptr && stream_->Send(AsBytes(text));
}

bool CBrimalStream::Send(const TBrimalMessage& message, TOutputBuffer* buffer) {
  const TBrimalLine line = BrimalFormatMessage(message);
  if (line.empty()) return false;
  if (buffer == nullptr) return WriteText(line);

  const auto fits = [&] { return line.size() <= buffer->text.size() - buffer->used; };
  if (!fits() && buffer->used != 0) {
    WriteText({buffer->text.data(), std::exchange(buffer->used, 0)});
  }
  if (!fits()) return WriteText(line);
  std::ranges::copy(line.view(), buffer->text.subspan(buffer->used).begin());
  buffer->used += line.size();
  return true;
}

}  // namespace zor
