/*
 * Drives what TCP does by the clock. On each slow tick the running timers of every connection
 * count down, and one that reaches zero calls its handler, which resends, probes, rearms or ends
 * the connection; the fast tick sends delayed acknowledgements. Retransmission and persist share
 * backoff_shift as an index into one table. Both ticks hold the stack lock throughout, and a
 * handler may free the connection it was given.
 */
#include <algorithm>
#include <array>

#include "net/locks.h"
#include "net/tcp/connection.h"
#include "net/tcp/tcp.h"

namespace zor {
namespace {

constexpr std::array<int, 13> kBackoff{1, 2, 4, 8, 16, 32, 64, 64, 64, 64, 64, 64, 64};
constexpr int kMaxShift = kBackoff.size() - 1;
constexpr int kShiftToDistrustRtt = 3;
constexpr int kMinPersist = 5 * kTcpTicksPerSecond;
constexpr int kMaxPersist = 60 * kTcpTicksPerSecond;

void DropForTimeout(tcpcb* tp) {
  tcp_drop(tp, tp->soft_error != NetError::kNone ? tp->soft_error : NetError::kTimeout);
}

void OnRetransmit(tcpcb* tp) {
  // Twelve timeouts in a row each resend, and the thirteenth gives up.
  if (tp->backoff_shift == kMaxShift) return DropForTimeout(tp);
  ++tp->backoff_shift;
  const int timeout = std::max(tp->EstimatedTimeout(), kTcpMinTimeout);
  // With an estimate of 6 ticks the third timeout in a row sets 6 * 8 = 48, if the maximum allows
  // it.
  tp->retransmit_timeout = std::min(timeout * kBackoff[tp->backoff_shift], kTcpMaxTimeout);
  tp->t_timer[TCPT_REXMT] = tp->retransmit_timeout;
  if (tp->backoff_shift > kShiftToDistrustRtt) {
    tp->rtt_variance += tp->smoothed_rtt >> 5;
    tp->smoothed_rtt = 0;
  }
  tp->send_next = tp->send_unacked;
  // Stops the running measurement, as the acknowledgement could now belong to either copy.
  tp->timed_ticks = 0;
  tp->HalveThreshold();
  tp->congestion_window = tp->max_segment;
  tp->duplicate_acks = 0;
  tcp_output(tp);
}

void OnPersist(tcpcb* tp) {
  // A peer may keep its window shut for ever, but only while it answers the probes.
  if (tp->backoff_shift == kMaxShift && tp->idle_ticks > kTcpMaxIdle) return DropForTimeout(tp);
  // Comes before the output, because AdvanceSendSequence leaves send_next in place only while this
  // timer runs.
  tcp_set_persist(tp);
  tp->force_probe = true;
  tcp_output(tp);
  tp->force_probe = false;
}

void OnKeep(tcpcb* tp) {
  if (tp->state < TcpState::kEstablished) return DropForTimeout(tp);
  if (tp->state != TcpState::kEstablished || !tp->socket()->Has(SocketOption::kKeepAlive)) {
    // Keeps the timer going, so that keep-alive works even if the option is set later.
    tp->t_timer[kKeepTimer] = kTcpKeepIdle;
    return;
  }
  // Tick raises idle_ticks only after the handlers, so the current tick is added here.
  if (tp->idle_ticks + 1 >= kTcpKeepIdle + kTcpMaxIdle) return DropForTimeout(tp);
  tp->t_timer[kKeepTimer] = kTcpKeepInterval;
  // An old sequence number makes the peer answer.
  tcp_respond({.source = tp->pcb->local,
               .destination = tp->pcb->foreign,
               .sequence = tp->send_unacked - 1,
               .ack = tp->receive_next,
               .flags = kTcpAck,
               .window = static_cast<uint16_t>(tp->socket()->receive_ring.space())},
              nullptr);
}

void On2Msl(tcpcb* tp) {
  if (tp->state == TcpState::kTimeWait || tp->idle_ticks > kTcpMaxIdle) return tcp_close(tp);
  tp->t_timer[k2MslTimer] = kTcpKeepInterval;
}

// Indexed by timer number, so the order must match the timer constants.
constexpr std::array<void (*)(tcpcb*), kTcpTimerCount> kTimerHandlers{OnRetransmit, OnPersist,
                                                                      OnKeep, On2Msl};

void Tick(Pcb* pcb) {
  tcpcb* tp = pcb->connection;
  for (int timer = 0; timer < kTcpTimerCount; ++timer) {
    // Zero means off, so a timer set to 1 fires on the next tick.
    if (tp->t_timer[timer] == 0 || --tp->t_timer[timer] != 0) continue;
    kTimerHandlers[timer](tp);
    // The handler closed the connection, and tp must not be touched again.
    if (pcb->connection != tp) return;
  }
  ++tp->idle_ticks;
  // Counting starts at 1, since 0 means that nothing is being timed: three ticks later it reads 4.
  if (tp->timed_ticks != 0) ++tp->timed_ticks;
}

void SendDelayedAck(Pcb* pcb) {
  tcpcb* tp = pcb->connection;
  if (!tp->ack_delayed) return;
  // Gets a bare acknowledgement past ShouldSend.
  tp->ack_now = true;
  tcp_output(tp);
}

// Walks a copy of the list, since a visit can close any connection: its own, or over the loopback
// address its peer.
void ForEachConnection(void (*visit)(Pcb*)) {
  std::array<Pcb*, kMaxConnections> blocks;
  size_t count = 0;
  for (Pcb* pcb = pcb_first(); pcb != nullptr; pcb = pcb->next) blocks[count++] = pcb;
  for (Pcb* pcb : std::span(blocks).first(count)) {
    if (pcb->connection != nullptr) visit(pcb);
  }
}

}  // namespace

void tcp_set_persist(tcpcb* tp) {
  const int base = ((tp->smoothed_rtt >> 2) + tp->rtt_variance) >> 1;
  // A base worth one second gives waits of 5, 5, 5, 8, 16, 32 and then 60 seconds.
  tp->t_timer[kPersistTimer] =
      std::clamp(base * kBackoff[tp->backoff_shift], kMinPersist, kMaxPersist);
  tp->backoff_shift = std::min(tp->backoff_shift + 1, kMaxShift);
}

void tcp_slowtimo() {
  NetLockGuard lock;
  ForEachConnection(Tick);
  tcp_clock_tick();
}

void tcp_fasttimo() {
  NetLockGuard lock;
  ForEachConnection(SendDelayedAck);
}

}  // namespace zor
