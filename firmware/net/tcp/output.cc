// Deciding what a connection may send, and sending it.

#include <algorithm>

#include "net/ip/ip.h"
#include "net/tcp/connection.h"

namespace zor {
namespace {

constexpr int kHeaderRoom = kIpHeaderSize + kTcpMaxHeaderSize;

// The segment that would go next.
struct Plan {
  int offset;  // into the send ring
  int length;
  uint8_t flags;
  bool reaches_end;  // of the send ring
  bool more_allowed;
};

// The flags follow from the state alone, so changing the state and then calling tcp_output is what
// sends a SYN, a FIN or a reset. PlanSegment takes the FIN out again while data remains ahead of
// it.
uint8_t FlagsOf(TcpState state) {
  switch (state) {
    case TcpState::kClosed:
      return kTcpReset | kTcpAck;
    case TcpState::kListen:
      return 0;
    case TcpState::kSynSent:
      return kTcpSyn;
    case TcpState::kSynReceived:
      return kTcpSyn | kTcpAck;
    case TcpState::kFinWait1:
    case TcpState::kClosing:
    case TcpState::kLastAck:
      return kTcpFin | kTcpAck;
    default:
      return kTcpAck;
  }
}

// Offsets count from send_unacked. With 3000 bytes held, a window of 2000, 1000 in flight and a
// max_segment of 536, the length is 2000 - 1000 = 1000, cut to 536; more_allowed is set and any
// FIN is dropped. Planning can also stop timers and pull send_next back.
Plan PlanSegment(tcpcb* tp) {
  const int held = tp->socket()->send_ring.held();
  Plan plan{};
  plan.offset = tp->send_next - tp->send_unacked;
  plan.flags = FlagsOf(tp->state);
  if (plan.flags & kTcpReset) return plan;

  int window = std::min(tp->send_window, tp->congestion_window);
  // A shut window counts as one byte wide, so that a probe has something to carry.
  if (tp->force_probe && window == 0) {
    window = 1;
    if (plan.offset < held) plan.flags &= ~kTcpFin;
  } else if (tp->force_probe) {
    // The window has opened since the timer was set. With the persist timer off,
    // AdvanceSendSequence moves send_next as for any other segment.
    tp->t_timer[kPersistTimer] = 0;
    tp->backoff_shift = 0;
  }

  plan.length = std::min(held, window) - plan.offset;
  // Negative when the window has shrunk below what is in flight, or when a FIN already sent puts
  // send_next one past the data.
  if (plan.length < 0) {
    plan.length = 0;
    // The window has shut on data in flight: that is sent again once it opens.
    if (window == 0 && held > 0) {
      // tcp_output starts the persist timer only while this one is off.
      tp->t_timer[TCPT_REXMT] = 0;
      tp->send_next = tp->send_unacked;
      plan.offset = 0;
    }
  }
  plan.more_allowed = plan.length > tp->max_segment;
  plan.length = std::min(plan.length, tp->max_segment);
  plan.reaches_end = plan.offset + plan.length >= held;
  if (!plan.reaches_end) plan.flags &= ~kTcpFin;
  return plan;
}

// Nagle's rule and the sender's half of silly window avoidance.
bool IsDataWorthSending(const tcpcb* tp, const Plan& plan, bool was_idle) {
  if (plan.length == 0) return false;
  // To a peer with a large window, 100 bytes at the end of the ring leave at once if the
  // connection was idle, but otherwise wait for an acknowledgement unless no_delay is set. A
  // send_next below send_max means a repeat, which must not wait.
  return plan.length == tp->max_segment || ((was_idle || tp->no_delay) && plan.reaches_end) ||
         tp->force_probe || plan.length >= tp->largest_send_window / 2 ||
         tp->send_next < tp->send_max;
}

bool IsWindowWorthAdvertising(const tcpcb* tp) {
  // How far the window's edge would move beyond what the peer was told. With 4000 bytes free and
  // 1000 still on offer the gain is 3000, enough for a max_segment of 1460.
  const int gain = tp->socket()->receive_ring.space() - (tp->advertised_edge - tp->receive_next);
  return gain >= 2 * tp->max_segment || gain >= sock_ring::kSize / 2;
}

bool ShouldSend(const tcpcb* tp, const Plan& plan, bool was_idle) {
  // A FIN that has been sent is due again only when send_next is back at send_unacked. Otherwise
  // each call would repeat it.
  const bool fin_due =
      (plan.flags & kTcpFin) && (!tp->fin_sent || tp->send_next == tp->send_unacked);
  return IsDataWorthSending(tp, plan, was_idle) || IsWindowWorthAdvertising(tp) || tp->ack_now ||
         (plan.flags & (kTcpSyn | kTcpReset)) || fin_due;
}

// A sliver of room is not offered, and what was offered is never taken back.
uint16_t WindowToAdvertise(const tcpcb* tp) {
  int window = tp->socket()->receive_ring.space();
  // If 700 bytes are free, below both limits, the window becomes 0; but if 600 of them were
  // offered before, the result is 600.
  if (window < sock_ring::kSize / 4 && window < tp->max_segment) window = 0;
  return std::max(window, tp->advertised_edge - tp->receive_next);
}

TcpHeader BuildHeader(tcpcb* tp, const Plan& plan) {
  TcpHeader header{.source = tp->pcb->local,
                   .destination = tp->pcb->foreign,
                   .ack = tp->receive_next,
                   .flags = plan.flags};
  if (header.Has(kTcpSyn)) {
    const int limit = tcp_segment_limit(tp);
    header.max_segment = limit;
    tp->max_segment = std::min(tp->max_segment, limit);
    tp->congestion_window = limit;
    tp->send_next = tp->initial_send;
  }
  // Once the FIN is sent, send_next lies one past it. A segment that repeats the FIN must reuse
  // its number, or the peer would see it beyond the end of the stream.
  if (header.Has(kTcpFin) && tp->fin_sent && tp->send_next == tp->send_max) {
    tp->send_next = tp->send_next - 1;
  }
  if (plan.length > 0 && plan.reaches_end) header.flags |= kTcpPush;

  // A bare acknowledgement must not look old to the peer while data is being sent again.
  const bool in_flow =
      plan.length > 0 || header.Has(kTcpSyn | kTcpFin) || tp->t_timer[kPersistTimer] != 0;
  header.sequence = in_flow ? tp->send_next : tp->send_max;
  header.window = WindowToAdvertise(tp);
  return header;
}

void StartRetransmitTimer(tcpcb* tp) {
  // A running timer is left alone. Restarting it with each segment would put the timeout off for
  // as long as sending goes on.
  if (tp->t_timer[TCPT_REXMT] != 0) return;
  tp->t_timer[TCPT_REXMT] = tp->retransmit_timeout;
  if (tp->t_timer[kPersistTimer] != 0) {
    tp->t_timer[kPersistTimer] = 0;
    tp->backoff_shift = 0;
  }
}

// A SYN or a FIN takes one sequence number of its own, so 100 bytes with a FIN take 101. FlagsOf
// never sets both.
int SequenceSpace(const Plan& plan) {
  return plan.length + ((plan.flags & (kTcpSyn | kTcpFin)) != 0 ? 1 : 0);
}

void AdvanceSendSequence(tcpcb* tp, const Plan& plan) {
  const Sequence start = tp->send_next;
  const Sequence end = start + SequenceSpace(plan);
  if (plan.flags & kTcpFin) tp->fin_sent = true;
  const bool is_new = end > tp->send_max;
  if (is_new) tp->send_max = end;
  if (tp->force_probe && tp->t_timer[kPersistTimer] != 0) return;  // the persist timer repeats it

  tp->send_next = end;
  // One segment is timed at a time, and only a new one: the acknowledgement of a repeated segment
  // does not tell which copy it answers.
  if (is_new && tp->timed_ticks == 0) {
    tp->timed_ticks = 1;
    tp->timed_sequence = start;
  }
  if (tp->send_next != tp->send_unacked) StartRetransmitTimer(tp);
}

NetError Transmit(mbuf* payload, const TcpHeader& header, IpHeader ip) {
  PrependTcpHeader(payload, header);
  ip.protocol = IpProtocol::kTcp;
  ip.source = header.source.address;
  ip.destination = header.destination.address;
  return ip_output(payload, ip);
}

NetError SendSegment(tcpcb* tp, const Plan& plan) {
  mbuf* packet = m_get_with_headroom(kHeaderRoom);
  if (packet == nullptr) return NetError::kNoBuffers;
  packet->mh_if = tp->pcb->interface;
  packet->len = plan.length;
  tp->socket()->send_ring.sb_copy_at(plan.offset, packet->bytes());

  // BuildHeader can move send_next for a SYN or a repeated FIN, so it must run before the sequence
  // advances. The advance in turn comes before Transmit, so a segment that fails to leave counts
  // as sent and is left to the retransmit timer.
  const TcpHeader header = BuildHeader(tp, plan);
  AdvanceSendSequence(tp, plan);
  const NetError error = Transmit(
      packet, header,
      {.type_of_service = tp->pcb->type_of_service, .time_to_live = tp->pcb->time_to_live});
  if (error != NetError::kNone) return error;

  tp->advertised_edge = header.ack + header.window;
  tp->last_ack_sent = header.ack;
  tp->ack_now = tp->ack_delayed = false;
  return NetError::kNone;
}

// Leaves to the timers what may pass, and returns any other error.
NetError AbsorbError(tcpcb* tp, const Plan& plan, NetError error) {
  // When no buffer could be had, the sequence has not advanced and the retransmit timer may be
  // off, so it is started here. Setting ack_delayed makes the fast timer try again.
  if (error == NetError::kNoBuffers) {
    tp->congestion_window = tp->max_segment;
    tp->ack_delayed = tp->IsSynchronized();
    if (SequenceSpace(plan) > 0 && !tp->force_probe) StartRetransmitTimer(tp);
    return NetError::kNone;
  }
  if ((error == NetError::kHostUnreachable || error == NetError::kNetworkDown) &&
      tp->IsSynchronized()) {
    tp->soft_error = error;
    return NetError::kNone;
  }
  return error;
}

}  // namespace

NetError tcp_output(tcpcb* tp) {
  // Taken once, before the loop, so that the short tail of a large write goes with the rest: 3000
  // bytes leave as 1460, 1460 and 80.
  const bool was_idle = tp->send_max == tp->send_unacked;
  if (was_idle && tp->idle_ticks >= tp->retransmit_timeout) tp->congestion_window = tp->max_segment;

  for (bool more = true; more;) {
    const Plan plan = PlanSegment(tp);
    if (!ShouldSend(tp, plan, was_idle)) break;
    const NetError error = SendSegment(tp, plan);
    if (error != NetError::kNone) return AbsorbError(tp, plan, error);
    more = plan.more_allowed;
  }

  // Data that waits for the window needs a timer, in case the peer's update is lost.
  if (tp->socket()->send_ring.held() > 0 && tp->t_timer[TCPT_REXMT] == 0 &&
      tp->t_timer[kPersistTimer] == 0) {
    tp->backoff_shift = 0;
    tcp_set_persist(tp);
  }
  return NetError::kNone;
}

// Needs no connection. A buffer passed in is reused and its contents are dropped; its data pointer
// is set far enough in for the headers to be put in front. Without a buffer nothing is sent and
// the caller is not told.
void tcp_respond(const TcpHeader& header, mbuf* buffer) {
  if (buffer == nullptr) buffer = m_get();
  if (buffer == nullptr) return;
  buffer->data = m_data_area(buffer).data() + link_header_reserve + kHeaderRoom;
  buffer->len = 0;
  Transmit(buffer, header, {});
}

}  // namespace zor
