// Processing of an arriving segment, in the order of RFC 793's "segment arrives".

#include <algorithm>
#include <optional>
#include <utility>

#include "base/pinned.h"
#include "net/ifmgr.h"
#include "net/ip/ip.h"
#include "net/tcp/connection.h"
#include "net/tcp/tcp.h"

namespace zor {
namespace {

constexpr int kFastRetransmitThreshold = 3;
constexpr int kReopenSequenceGap = 250000;
constexpr uint32_t kTimestampLifetime = 2073600;  // ticks

// What a step of the processing leaves to be done.
enum class Next {
  kContinue,
  kNothing,      // the connection may be gone
  kAcknowledge,  // and ignore the rest of the segment
  kReset,        // the sender
  kReopen,       // the segment starts a new connection in place of one in TIME_WAIT
};

// One segment on its way through its connection. Owns the buffer, whose data is the payload.
class Arrival : Pinned {
 public:
  Arrival(mbuf* payload, const TcpHeader& header)
      : payload_(payload), as_received_(header), received_length_(payload->len), segment_(header) {}
  ~Arrival() { m_free_chain(payload_); }

  void Process();

 private:
  Next Dispatch();
  Next OnListen(Socket* listener);
  Next OpenPassively();
  Next OnSynSent();
  Next OnSynchronized();
  Next AfterSyn();
  bool TryPredicted();

  Next CheckTimestamp();
  Next TrimOldData();
  Next TrimToWindow();
  Next CheckControlFlags();
  Next ProcessAck();
  Next OnOldAck();
  Next OnFinAcknowledged();
  Next ProcessContents();

  void Establish();
  void RecordTimestamp();
  bool ConsumeAcknowledged();
  void GrowCongestionWindow();
  void UpdateSendWindow();
  void NoteUrgentData();
  bool ReceiveData();
  void Deliver(std::span<const uint8_t> bytes);
  void OnFin();
  void EnterTimeWait();
  void ReplyWithReset();

  int ReceiveWindow() const {
    return std::max(tp_->socket()->receive_ring.space(), tp_->advertised_edge - tp_->receive_next);
  }
  bool HasOldTimestamp() const {
    return segment_.timestamp && tp_->recent_timestamp &&
           segment_.timestamp->value < *tp_->recent_timestamp;
  }
  bool AcknowledgesNewData() const {
    return segment_.ack > tp_->send_unacked && segment_.ack <= tp_->send_max;
  }

  mbuf* payload_;
  const TcpHeader as_received_;
  const int received_length_;
  TcpHeader segment_;    // trimmed along with the payload
  tcpcb* tp_ = nullptr;  // null again once the connection is closed
  bool needs_output_ = false;
  std::optional<Sequence> reopen_sequence_;
};

void Arrival::Process() {
  Next next = Dispatch();
  if (next == Next::kReopen) {
    reopen_sequence_ = tp_->receive_next + kReopenSequenceGap;
    tcp_close(std::exchange(tp_, nullptr));
    next = Dispatch();
  }
  if (next == Next::kReset) {
    ReplyWithReset();
  } else if (next == Next::kAcknowledge && !segment_.Has(kTcpReset)) {
    tp_->ack_now = true;
    tcp_output(tp_);
  }
}

Next Arrival::Dispatch() {
  Pcb* pcb = pcb_demultiplex(segment_.source, segment_.destination);
  if (pcb == nullptr) return Next::kReset;
  const TcpState state = pcb->connection->state;
  if (state == TcpState::kClosed) return Next::kNothing;
  if (state == TcpState::kListen) return OnListen(pcb->socket);

  pcb->interface = payload_->mh_if;
  tp_ = pcb->connection;
  tp_->idle_ticks = 0;
  if (state >= TcpState::kEstablished) tp_->t_timer[kKeepTimer] = kTcpKeepIdle;
  return state == TcpState::kSynSent ? OnSynSent() : OnSynchronized();
}

// Without room in the queue there is no answer at all, so the peer tries again.
Next Arrival::OnListen(Socket* listener) {
  Socket* so = so_new_conn(listener);
  if (so == nullptr) return Next::kNothing;
  tp_ = so->pcb->connection;
  const Next next = OpenPassively();
  if (next == Next::kContinue) return AfterSyn();
  tcp_close(std::exchange(tp_, nullptr));
  return next;
}

Next Arrival::OpenPassively() {
  if (segment_.Has(kTcpReset)) return Next::kNothing;
  if (segment_.Has(kTcpAck)) return Next::kReset;
  if (!segment_.Has(kTcpSyn) || segment_.destination.address.IsMulticast()) return Next::kNothing;
  tp_->pcb->local = segment_.destination;
  tp_->pcb->interface = payload_->mh_if;
  if (pcb_connect(tp_->pcb, segment_.source) != NetError::kNone) return Next::kNothing;
  tcp_begin_handshake(tp_, TcpState::kSynReceived, reopen_sequence_);
  return Next::kContinue;
}

Next Arrival::OnSynSent() {
  const bool has_ack = segment_.Has(kTcpAck);
  if (has_ack && !AcknowledgesNewData()) return Next::kReset;
  if (segment_.Has(kTcpReset)) {
    if (has_ack) tcp_drop(tp_, NetError::kConnectionRefused);
    return Next::kNothing;
  }
  if (!segment_.Has(kTcpSyn)) return Next::kNothing;

  tp_->t_timer[TCPT_REXMT] = 0;
  if (has_ack) {
    tp_->send_unacked = tp_->send_next = segment_.ack;
    if (tp_->timed_ticks != 0) tcp_update_rtt(tp_, tp_->timed_ticks);
    Establish();
  } else {
    tp_->state = TcpState::kSynReceived;  // both ends opened at once
  }
  return AfterSyn();
}

// Takes the peer's SYN, and what came with it.
Next Arrival::AfterSyn() {
  if (segment_.max_segment) tcp_accept_max_segment(tp_, *segment_.max_segment);
  tp_->window_sequence = segment_.sequence;
  segment_.sequence += 1;
  tp_->receive_next = tp_->receive_urgent = segment_.sequence;
  tp_->advertised_edge = tp_->last_ack_sent = segment_.sequence;
  tp_->ack_now = true;
  return ProcessContents();
}

void Arrival::Establish() {
  tp_->state = TcpState::kEstablished;
  tp_->t_timer[kKeepTimer] = kTcpKeepIdle;
  tp_->window_sequence = segment_.sequence - 1;
  so_connected(tp_->socket());
}

Next Arrival::OnSynchronized() {
  if (TryPredicted()) return Next::kNothing;
  for (const auto step : {&Arrival::CheckTimestamp, &Arrival::TrimOldData, &Arrival::TrimToWindow,
                          &Arrival::CheckControlFlags, &Arrival::ProcessAck}) {
    if (const Next next = (this->*step)(); next != Next::kContinue) return next;
  }
  return ProcessContents();
}

// The short way for nearly all segments: the next data, or an acknowledgement and nothing else.
bool Arrival::TryPredicted() {
  constexpr uint8_t kControlFlags = kTcpSyn | kTcpFin | kTcpReset | kTcpUrgent | kTcpAck;
  if (tp_->state != TcpState::kEstablished || (segment_.flags & kControlFlags) != kTcpAck ||
      HasOldTimestamp() || segment_.sequence != tp_->receive_next || segment_.window == 0 ||
      segment_.window != tp_->send_window || tp_->send_next != tp_->send_max ||
      tp_->duplicate_acks != 0) {
    return false;
  }
  const bool is_pure_ack =
      payload_->len == 0 && AcknowledgesNewData() && tp_->congestion_window >= tp_->send_window;
  const bool is_pure_data = payload_->len > 0 && segment_.ack == tp_->send_unacked &&
                            tp_->out_of_order.size() == 0 &&
                            payload_->len <= tp_->socket()->receive_ring.space();
  if (!is_pure_ack && !is_pure_data) return false;

  RecordTimestamp();
  if (is_pure_ack) ConsumeAcknowledged();
  UpdateSendWindow();
  if (is_pure_data) {
    Deliver(payload_->bytes());
    tp_->ack_delayed = true;
  } else if (tp_->socket()->send_ring.held() > 0) {
    tcp_output(tp_);
  }
  return true;
}

// Protection against wrapped sequence numbers, for a peer that sends timestamps unasked.
Next Arrival::CheckTimestamp() {
  if (segment_.Has(kTcpReset) || !HasOldTimestamp()) return Next::kContinue;
  if (tcp_clock() - tp_->recent_timestamp_tick <= kTimestampLifetime) return Next::kAcknowledge;
  tp_->recent_timestamp.reset();
  return Next::kContinue;
}

void Arrival::RecordTimestamp() {
  const int span = payload_->len + (segment_.Has(kTcpFin) ? 1 : 0);
  if (segment_.timestamp && segment_.sequence <= tp_->last_ack_sent &&
      tp_->last_ack_sent < segment_.sequence + span) {
    tp_->recent_timestamp = segment_.timestamp->value;
    tp_->recent_timestamp_tick = tcp_clock();
  }
}

Next Arrival::TrimOldData() {
  if (segment_.sequence >= tp_->receive_next) return Next::kContinue;
  // A reset must answer something that is still current.
  if (segment_.Has(kTcpReset) && segment_.sequence != tp_->last_ack_sent) return Next::kNothing;
  if (segment_.Has(kTcpSyn)) {
    segment_.flags &= ~kTcpSyn;
    segment_.sequence += 1;
  }
  // Unsigned, because the distance can be half the sequence space.
  const uint32_t old_bytes = tp_->receive_next.value - segment_.sequence.value;
  const uint32_t length = payload_->len;
  if (old_bytes >= length + (segment_.Has(kTcpFin) ? 1 : 0)) {
    // All of it is old, so an acknowledgement was lost. Its own is still of use.
    if (segment_.Has(kTcpFin) && tp_->state == TcpState::kTimeWait) EnterTimeWait();
    segment_.flags &= ~kTcpFin;
    tp_->ack_now = true;
  }
  const int cut = static_cast<int>(std::min(old_bytes, length));
  m_trim(payload_, cut);
  segment_.sequence += cut;
  segment_.urgent_offset = std::max(segment_.urgent_offset - cut, 0);
  return Next::kContinue;
}

Next Arrival::TrimToWindow() {
  if (payload_->len > 0 && tp_->state > TcpState::kCloseWait && tp_->socket()->Is(SS_NOFDREF)) {
    tcp_close(std::exchange(tp_, nullptr));  // nobody will ever read it
    return Next::kReset;
  }
  const int window = ReceiveWindow();
  const int start = segment_.sequence - tp_->receive_next;
  if (start <= window - payload_->len) return Next::kContinue;

  if (start >= window) {
    if (segment_.Has(kTcpSyn) && tp_->state == TcpState::kTimeWait) return Next::kReopen;
    if (start > 0) return Next::kAcknowledge;
    tp_->ack_now = true;  // a probe of the closed window
  }
  payload_->len = window - start;
  segment_.flags &= ~kTcpFin;
  return Next::kContinue;
}

Next Arrival::CheckControlFlags() {
  RecordTimestamp();
  if (segment_.Has(kTcpReset)) {
    const TcpState state = tp_->state;
    if (state == TcpState::kSynReceived) {
      tp_->socket()->error = NetError::kConnectionRefused;
    } else if (state <= TcpState::kFinWait1 || state == TcpState::kFinWait2) {
      tp_->socket()->error = NetError::kConnectionReset;
    }
    tcp_close(tp_);
    return Next::kNothing;
  }
  if (segment_.Has(kTcpSyn)) {
    tcp_drop(std::exchange(tp_, nullptr), NetError::kConnectionReset);
    return Next::kReset;
  }
  if (segment_.Has(kTcpAck)) return Next::kContinue;
  return tp_->ack_now ? Next::kAcknowledge : Next::kNothing;
}

Next Arrival::ProcessAck() {
  if (tp_->state == TcpState::kSynReceived) {
    if (!AcknowledgesNewData()) return Next::kReset;
    Establish();
  }
  if (segment_.ack <= tp_->send_unacked) return OnOldAck();
  if (!AcknowledgesNewData()) return Next::kAcknowledge;

  if (std::exchange(tp_->duplicate_acks, 0) >= kFastRetransmitThreshold) {
    tp_->congestion_window = std::min(tp_->congestion_window, tp_->slow_start_threshold);
  }
  GrowCongestionWindow();
  const bool covers_control_flag = ConsumeAcknowledged();
  needs_output_ = true;
  return covers_control_flag && tp_->fin_sent && tp_->send_unacked == tp_->send_max
             ? OnFinAcknowledged()
             : Next::kContinue;
}

// Fast retransmit and fast recovery: each duplicate means that a later segment has got through.
Next Arrival::OnOldAck() {
  const bool is_duplicate = received_length_ == 0 && !segment_.Has(kTcpFin) && !tp_->ack_now &&
                            segment_.window == tp_->send_window && tp_->t_timer[TCPT_REXMT] != 0 &&
                            segment_.ack == tp_->send_unacked;
  if (!is_duplicate) {
    if (tp_->duplicate_acks < kFastRetransmitThreshold) tp_->duplicate_acks = 0;
    return Next::kContinue;
  }
  if (++tp_->duplicate_acks < kFastRetransmitThreshold) return Next::kContinue;

  if (tp_->duplicate_acks > kFastRetransmitThreshold) {
    tp_->congestion_window = std::min(tp_->congestion_window + tp_->max_segment, kTcpMaxWindow);
    tcp_output(tp_);
    return Next::kNothing;
  }
  tp_->HalveThreshold();
  tp_->t_timer[TCPT_REXMT] = 0;
  tp_->timed_ticks = 0;
  tp_->congestion_window = tp_->max_segment;
  const Sequence resume_at = std::exchange(tp_->send_next, segment_.ack);
  tcp_output(tp_);
  tp_->congestion_window = tp_->slow_start_threshold + kFastRetransmitThreshold * tp_->max_segment;
  tp_->send_next = std::max(tp_->send_next, resume_at);
  if (tp_->t_timer[TCPT_REXMT] == 0 && tp_->t_timer[kPersistTimer] == 0) {
    tp_->t_timer[TCPT_REXMT] = tp_->retransmit_timeout;
  }
  return Next::kNothing;
}

void Arrival::GrowCongestionWindow() {
  const int segment = tp_->max_segment;
  const int window = tp_->congestion_window;
  const int step =
      window < tp_->slow_start_threshold ? segment : segment * segment / window + segment / 8;
  tp_->congestion_window = std::min(window + step, kTcpMaxWindow);
}

// Frees what a new acknowledgement covers. Returns whether that includes a SYN or a FIN.
bool Arrival::ConsumeAcknowledged() {
  const uint32_t echo_age = segment_.timestamp ? tcp_clock() - segment_.timestamp->echo : 0;
  if (segment_.timestamp && echo_age < kTcpMaxTimeout) {
    tcp_update_rtt(tp_, static_cast<int>(echo_age) + 1);
  } else if (tp_->timed_ticks != 0 && segment_.ack > tp_->timed_sequence) {
    tcp_update_rtt(tp_, tp_->timed_ticks);
  }
  if (segment_.ack == tp_->send_max) {
    tp_->t_timer[TCPT_REXMT] = 0;
  } else if (tp_->t_timer[kPersistTimer] == 0) {
    tp_->t_timer[TCPT_REXMT] = tp_->retransmit_timeout;
  }

  sock_ring& ring = tp_->socket()->send_ring;
  const int acknowledged = segment_.ack - tp_->send_unacked;
  const int bytes = ring.sb_drop(acknowledged);
  tp_->send_window = std::max(tp_->send_window - bytes, 0);
  tp_->send_unacked = segment_.ack;
  tp_->send_next = std::max(tp_->send_next, segment_.ack);
  ring.waiters.WakeAll();
  return acknowledged > bytes;
}

Next Arrival::OnFinAcknowledged() {
  if (tp_->state == TcpState::kLastAck) {
    tcp_close(tp_);
    return Next::kNothing;
  }
  if (tp_->state == TcpState::kClosing) {
    EnterTimeWait();
  } else if (tp_->state == TcpState::kFinWait1) {
    tp_->state = TcpState::kFinWait2;
    if (tp_->socket()->Is(kSocketCannotReceive)) {
      so_disconnected(tp_->socket());
      tp_->t_timer[k2MslTimer] = kTcpMaxIdle;  // in case the peer never closes its half
    }
  }
  return Next::kContinue;
}

// The window, the data and the FIN of a segment that has been accepted.
Next Arrival::ProcessContents() {
  UpdateSendWindow();
  if (tp_->state != TcpState::kTimeWait) {
    NoteUrgentData();
    if (ReceiveData()) OnFin();
  }
  if (needs_output_ || tp_->ack_now) tcp_output(tp_);
  return Next::kNothing;
}

// Only a segment that is not older than the last update sets the window.
void Arrival::UpdateSendWindow() {
  if (!segment_.Has(kTcpAck)) return;
  const bool is_newer = tp_->window_sequence < segment_.sequence ||
                        (tp_->window_sequence == segment_.sequence &&
                         (tp_->window_ack < segment_.ack ||
                          (tp_->window_ack == segment_.ack && segment_.window > tp_->send_window)));
  if (!is_newer) return;
  tp_->send_window = segment_.window;
  tp_->window_sequence = segment_.sequence;
  tp_->window_ack = segment_.ack;
  tp_->largest_send_window = std::max(tp_->largest_send_window, tp_->send_window);
  needs_output_ = true;
}

// Urgent data stays in line; only its position is noted.
void Arrival::NoteUrgentData() {
  Socket* so = tp_->socket();
  tp_->receive_urgent = std::max(tp_->receive_urgent, tp_->receive_next);
  if (!segment_.Has(kTcpUrgent) || segment_.urgent_offset == 0 ||
      segment_.urgent_offset + so->receive_ring.held() > sock_ring::kSize) {
    return;
  }
  const Sequence end = segment_.sequence + segment_.urgent_offset;
  if (end <= tp_->receive_urgent) return;
  tp_->receive_urgent = end;
  if (so->receive_ring.held() + (end - tp_->receive_next) == 1) so->so_state |= kSocketAtUrgentMark;
}

// Passes on all data that is now in order. Returns whether that reaches the peer's FIN.
bool Arrival::ReceiveData() {
  ReassemblyList& waiting = tp_->out_of_order;
  const bool has_fin = segment_.Has(kTcpFin);
  const bool is_next = segment_.sequence == tp_->receive_next;
  if (payload_->len > 0 || has_fin) {
    if (is_next && waiting.size() == 0 && tp_->state == TcpState::kEstablished) {
      Deliver(payload_->bytes());
      tp_->ack_delayed = true;
      return has_fin;
    }
    tp_->ack_now = true;
    const bool usable_at_once = is_next && tp_->state >= TcpState::kEstablished;
    if (usable_at_once || m_may_hold(waiting.size())) {
      payload_->position = segment_.sequence.value;
      payload_->is_last = has_fin;
      waiting.Insert(std::exchange(payload_, nullptr));
    }
  }

  if (tp_->state < TcpState::kEstablished) return false;
  bool reached_fin = false;
  while (!reached_fin && waiting.size() > 0 &&
         waiting.front()->position == tp_->receive_next.value) {
    mbuf* piece = waiting.PopFront();
    Deliver(piece->bytes());
    reached_fin = piece->is_last;
    m_free_chain(piece);
    tp_->ack_now = true;
  }
  return reached_fin;
}

void Arrival::Deliver(std::span<const uint8_t> bytes) {
  Socket* so = tp_->socket();
  tp_->receive_next += static_cast<int>(bytes.size());
  if (bytes.empty() || so->Is(kSocketCannotReceive)) return;
  so->receive_ring.sb_append(bytes);
  so->receive_ring.waiters.WakeAll();
}

void Arrival::OnFin() {
  tp_->out_of_order.FreeAll();
  so_cant_recv_more(tp_->socket());
  tp_->ack_now = true;
  tp_->receive_next += 1;
  if (tp_->state == TcpState::kEstablished) {
    tp_->state = TcpState::kCloseWait;
  } else if (tp_->state == TcpState::kFinWait1) {
    tp_->state = TcpState::kClosing;
  } else if (tp_->state == TcpState::kFinWait2) {
    EnterTimeWait();
  }
}

void Arrival::EnterTimeWait() {
  tp_->state = TcpState::kTimeWait;
  tp_->t_timer = {};
  tp_->t_timer[k2MslTimer] = kTcpTimeWait;
  so_disconnected(tp_->socket());
}

void Arrival::ReplyWithReset() {
  const TcpHeader& cause = as_received_;
  if (cause.Has(kTcpReset) || cause.destination.address.IsMulticast()) return;
  TcpHeader reply{.source = cause.destination, .destination = cause.source, .flags = kTcpReset};
  if (cause.Has(kTcpAck)) {
    reply.sequence = cause.ack;
  } else {
    reply.flags |= kTcpAck;
    reply.ack = cause.sequence + received_length_ + (cause.Has(kTcpSyn) ? 1 : 0);
  }
  if (tp_ != nullptr) reply.window = tp_->socket()->receive_ring.space();
  tcp_respond(reply, std::exchange(payload_, nullptr));
}

// A connection with address 0 would match every peer, and one with this host's own address, forged
// on the wire, would have the stack answer itself for ever.
bool IsPlausibleSource(const mbuf* packet, in_addr source) {
  if (source.IsAny()) return false;
  return (packet->flags & kMbufLoopedBack) || Ifmgr::Instance().Lookup_addr(source) == nullptr;
}

}  // namespace

void tcp_input(mbuf* packet, IpHeader header) {
  ip_strip_options(packet, &header);
  m_trim(packet, kIpHeaderSize);
  const std::optional<TcpHeader> segment =
      ParseTcpSegment(packet->bytes(), header.source, header.destination);
  if (!segment || !IsPlausibleSource(packet, header.source)) return m_free_chain(packet);
  m_trim(packet, segment->length);
  Arrival(packet, *segment).Process();
}

}  // namespace zor
