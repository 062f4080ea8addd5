/*
 * Implements one end of a TCP connection over NetPeer's raw IP, with retransmission, window
 * handling and reordering. The sending side counts in 64-bit positions from the initial sequence
 * number: 0 is the SYN, data starts at 1, and the FIN follows the last byte. Incoming segments go
 * through Receive, which handles the handshake, then acknowledgements, then data, and finally lets
 * Transmit send what the window now allows. Send and Close only change the queue or a flag and
 * leave the sending to Transmit. A timer resends whatever stays unacknowledged.
 */
#include "tests/support/tcp_connection.h"

#include <algorithm>

#include "tests/support/net_peer.h"

namespace zor::test {
namespace {

constexpr auto kRetransmitTime = std::chrono::milliseconds(300);
constexpr size_t kWindow = 65535;
constexpr uint16_t kSegmentSize = 1460;
constexpr uint16_t kSegmentSizeOption = 0x0204;
constexpr int kDuplicatesForLoss = 3;
// Acknowledged data leaves the queue in blocks of this size, which saves shifting the whole string
// at every acknowledgement.
constexpr int64_t kQueueTrimStep = 65536;

}  // namespace

TcpConnection::TcpConnection(NetPeer& peer, uint16_t local_port, Ipv4 remote, uint16_t remote_port,
                             uint32_t initial_sequence)
    : peer_(&peer),
      local_port_(local_port),
      remote_(remote),
      remote_port_(remote_port),
      initial_sequence_(initial_sequence) {}

void TcpConnection::Open() { Transmit(); }

void TcpConnection::Answer(const TcpSegment& syn) {
  passive_ = true;
  TakeSyn(syn);
  Transmit();
}

TcpConnection::Event TcpConnection::Receive(const TcpSegment& segment) {
  if (segment.flags & TcpSegment::kRst) {
    reset_ = true;
    Notify();
    return Event::kNone;
  }
  if (!remote_sequence_) {
    // The SYN uses up one sequence number, so its acknowledgement is the initial one plus 1.
    const bool answers_our_syn = segment.acknowledgement == initial_sequence_ + 1;
    if (!(segment.flags & TcpSegment::kSyn) || !answers_our_syn) return Event::kNone;
    TakeSyn(segment);
  }
  // Read before the acknowledgement is taken, so that kAccepted is reported only for the segment
  // that completes a passive handshake.
  const bool was_established = established();
  if (segment.flags & TcpSegment::kAck) TakeAcknowledgement(segment);
  if (!established()) return Event::kNone;
  TakeData(segment);
  Transmit();
  return passive_ && !was_established ? Event::kAccepted : Event::kNone;
}

void TcpConnection::Send(std::string_view data) {
  if (closing_) return;
  queue_ += data;
  Transmit();
}

void TcpConnection::Close() {
  closing_ = true;
  Transmit();
}

void TcpConnection::Abort() {
  // Has to precede reset_, after which Emit sends nothing.
  if (established()) Emit(highest_sent_, TcpSegment::kRst);
  reset_ = true;
}

void TcpConnection::Resume() {
  room_.reset();
  // An empty segment announces the reopened window, so the other end need not wait for its next
  // probe.
  if (established()) Emit(highest_sent_, 0);
}

size_t TcpConnection::unacknowledged() const {
  // The clamp leaves out the SYN and FIN, which are not data: with 5 bytes queued from the start,
  // at positions 1 to 5, it gives 5 before the handshake and 0 once the FIN is acknowledged.
  return static_cast<size_t>(data_end() - std::clamp<Position>(acknowledged_, 1, data_end()));
}

void TcpConnection::TakeSyn(const TcpSegment& syn) {
  remote_sequence_ = syn.sequence;
  if (syn.options.size() >= 4 && Be16At(syn.options, 0) == kSegmentSizeOption) {
    segment_size_ = std::min(Be16At(syn.options, 2), kSegmentSize);
  }
}

void TcpConnection::TakeAcknowledgement(const TcpSegment& segment) {
  // The subtraction wraps in 32 bits and the cast makes it a signed distance, so sequence numbers
  // may pass 2^32 while positions keep growing.
  const auto advance = static_cast<int32_t>(segment.acknowledgement - initial_sequence_ -
                                            static_cast<uint32_t>(acknowledged_));
  // Ignores old acknowledgements and those for bytes not yet sent, along with the window they
  // carry.
  if (advance < 0 || acknowledged_ + advance > highest_sent_) return;
  // Compared before send_window_ is overwritten; a mere window update is not a sign of loss.
  const bool same_window = send_window_ == segment.window;
  // What was sent into a shut window was thrown away.
  if (send_window_ == 0 && segment.window > 0) next_ = acknowledged_;
  send_window_ = segment.window;

  if (advance == 0) {
    const bool duplicate =
        same_window && send_window_ > 0 && segment.data.empty() && acknowledged_ < next_;
    // Fires on exactly the third duplicate and resends one segment; next_ stays where it is.
    if (duplicate && ++duplicate_acks_ == kDuplicatesForLoss) {
      recovering_until_ = next_;
      SendFrom(acknowledged_, next_);
    }
    return;
  }
  acknowledged_ += advance;
  // After a timeout has moved next_ back, an acknowledgement may cover more than was resent.
  next_ = std::max(next_, acknowledged_);
  duplicate_acks_ = 0;
  // An acknowledgement short of the recovery point shows another gap, so its first segment is
  // resent without waiting for more duplicates.
  if (acknowledged_ < recovering_until_) SendFrom(acknowledged_, recovering_until_);
  if (acknowledged_ - queue_start_ > kQueueTrimStep) {
    queue_.erase(0, kQueueTrimStep);
    queue_start_ += kQueueTrimStep;
  }
  timer_running_ = false;
  // Disarms the pending callback, which compares generations. Transmit starts a new timer if
  // anything is still outstanding.
  ++timer_generation_;
}

void TcpConnection::TakeData(const TcpSegment& segment) {
  const Position start = expected_ + static_cast<int32_t>(segment.sequence - *remote_sequence_ -
                                                          static_cast<uint32_t>(expected_));
  const bool fin = segment.flags & TcpSegment::kFin;
  // A plain acknowledgement in order gets no reply, or both ends would answer each other forever.
  // An empty segment from before expected_, such as a keep-alive, goes on and is answered.
  if (segment.data.empty() && !fin && start >= expected_) return;

  if (fin) remote_fin_ = start + std::ssize(segment.data);
  // Segments are kept by their start until the gap before them closes; of two with the same start,
  // the longer one stays.
  if (segment.data.size() > early_[start].size()) early_[start] = segment.data;
  const Position before = expected_;
  for (auto it = early_.begin(); it != early_.end() && it->first <= expected_;
       it = early_.erase(it)) {
    // Overlap is skipped: with expected_ at 11, a 10-byte segment from 6 has 5 bytes seen and 5
    // fresh.
    const auto seen = static_cast<size_t>(expected_ - it->first);
    if (seen >= it->second.size()) continue;
    // While stalled, bytes beyond the room are dropped without being acknowledged, so the other
    // end has to send them again.
    const std::string fresh = it->second.substr(seen, room_.value_or(kWindow));
    if (room_) *room_ -= fresh.size();
    received_ += fresh;
    expected_ += std::ssize(fresh);
  }
  // A FIN that arrives early waits for the data before it. Stepping past it keeps this from
  // happening twice.
  if (remote_fin_ == expected_) {
    ++expected_;
    remote_closed_ = true;
  }
  // Sent for duplicates and early segments too, so the other end learns which byte is missing.
  Emit(highest_sent_, 0);
  if (expected_ != before) Notify();
}

void TcpConnection::Transmit() {
  if (reset_ || !peer_) return;
  // A FIN needs no room in the window.
  const Position window_end = acknowledged_ + send_window_;
  // Until the handshake is done only the SYN may go out. Later the FIN is included once the window
  // covers all the data.
  const Position limit = !established() ? 1 : window_end >= data_end() ? stream_end() : window_end;
  while (next_ < limit) next_ = SendFrom(next_, limit);
  // Runs for data held back by a shut window as well, since the timer is what probes that window.
  if (acknowledged_ < stream_end() && !timer_running_) RestartTimer();
}

// Sends one segment and returns the position after it.
TcpConnection::Position TcpConnection::SendFrom(Position position, Position limit) {
  Position end = position + 1;
  if (position == 0) {
    Emit(position, TcpSegment::kSyn);
  } else if (position == data_end()) {
    Emit(position, TcpSegment::kFin);
  } else {
    // One segment ends at the segment size, the limit or the end of the data, whichever comes
    // first, so a FIN travels separately.
    end = std::min({position + segment_size_, limit, data_end()});
    Emit(position, TcpSegment::kPush,
         std::string_view(queue_).substr(static_cast<size_t>(position - queue_start_),
                                         static_cast<size_t>(end - position)));
  }
  highest_sent_ = std::max(highest_sent_, end);
  return end;
}

void TcpConnection::Emit(Position position, uint8_t flags, std::string_view data) {
  if (reset_ || !peer_) return;
  const TcpSegment segment{
      .source_port = local_port_,
      .destination_port = remote_port_,
      .sequence = initial_sequence_ + static_cast<uint32_t>(position),
      .acknowledgement =
          remote_sequence_ ? *remote_sequence_ + static_cast<uint32_t>(expected_) : 0,
      .flags = static_cast<uint8_t>(flags | (remote_sequence_ ? TcpSegment::kAck : 0)),
      .window = static_cast<uint16_t>(std::min(room_.value_or(kWindow), kWindow)),
      .options = flags & TcpSegment::kSyn ? Be16(kSegmentSizeOption) + Be16(kSegmentSize) : "",
      .data = std::string(data)};
  peer_->SendIp(segment.Encode(peer_->address(), remote_));
}

void TcpConnection::RestartTimer() {
  timer_running_ = true;
  // The callback shares ownership, so the connection lives at least until it has run. A newer
  // generation makes it do nothing.
  peer_->After(kRetransmitTime, [self = shared_from_this(), generation = ++timer_generation_] {
    if (generation != self->timer_generation_ || self->reset_ || !self->peer_) return;
    // Go back to the first byte not acknowledged; one byte of it probes a shut window.
    self->timer_running_ = false;
    self->recovering_until_ = 0;
    self->next_ = self->SendFrom(self->acknowledged_,
                                 self->acknowledged_ + std::max<Position>(self->send_window_, 1));
    // Sends the rest of the window after the resent segment and restarts the timer, which was
    // marked as stopped above.
    self->Transmit();
  });
}

void TcpConnection::Notify() {
  if (const auto handler = handler_) handler();  // A copy: it may replace itself.
}

}  // namespace zor::test
