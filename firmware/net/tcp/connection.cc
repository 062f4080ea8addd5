#include "net/tcp/connection.h"

#include <algorithm>
#include <utility>

#include "kernel/time.h"
#include "net/ifmgr.h"
#include "net/slot_pool.h"
#include "net/tcp/tcp.h"

namespace zor {
namespace {

constexpr int kDefaultMaxSegment = 512;
constexpr int kEthernetMaxSegment = 1460;
constexpr int kSmallestMaxSegment = 32;
constexpr int kDefaultRtt = 3 * kTcpTicksPerSecond;
constexpr int kUnlimitedWindow = kTcpMaxWindow << 14;
constexpr int kInitialSequenceStep = 125000;  // for each tick and each connection

std::array<tcpcb, kMaxConnections> connections;
SlotPool<kMaxConnections> connection_slots;
Sequence next_initial_send;
uint32_t clock_ticks;

}  // namespace

void tcpcb::HalveThreshold() {
  const int segments = std::min(send_window, congestion_window) / 2 / max_segment;
  slow_start_threshold = std::max(2, segments) * max_segment;
}

void tcp_init() {
  next_initial_send = {1};
  pcb_init(static_cast<uint32_t>(cpu_time_base()));
}

NetError tcp_attach(Socket* so) {
  const int slot = connection_slots.slot_alloc();
  if (slot < 0) return NetError::kNoBuffers;
  if (const NetError error = pcb_attach(so); error != NetError::kNone) {
    connection_slots.slot_free(slot);
    return error;
  }
  tcpcb* tp = &connections[slot];
  *tp = {};
  tp->pcb = so->pcb;
  tp->max_segment = kDefaultMaxSegment;
  tp->rtt_variance = kDefaultRtt << 3;
  tp->retransmit_timeout = tp->EstimatedTimeout();
  tp->congestion_window = tp->slow_start_threshold = kUnlimitedWindow;
  so->pcb->connection = tp;
  so->pcb->time_to_live = kIpDefaultTimeToLive;
  return NetError::kNone;
}

void tcp_close(tcpcb* tp) {
  Pcb* pcb = tp->pcb;
  tp->out_of_order.FreeAll();
  connection_slots.slot_free(static_cast<int>(tp - connections.data()));
  pcb->connection = nullptr;
  so_disconnected(pcb->socket);
  pcb_detach(pcb);
}

void tcp_drop(tcpcb* tp, NetError error) {
  if (tp->IsSynchronized()) {
    tp->state = TcpState::kClosed;
    tcp_output(tp);
  }
  tp->socket()->error = error;
  tcp_close(tp);
}

void tcp_reclaim_socket() {
  // The timer of TIME_WAIT counts down, and in FIN_WAIT_2 the silence counts up.
  const auto claim = [](const tcpcb* tp) {
    return tp->state == TcpState::kTimeWait ? std::pair(0, tp->t_timer[k2MslTimer])
                                            : std::pair(1, -tp->idle_ticks);
  };
  tcpcb* weakest = nullptr;
  for (const Pcb* pcb = pcb_first(); pcb != nullptr; pcb = pcb->next) {
    tcpcb* tp = pcb->connection;
    if (tp->state < TcpState::kFinWait2 || !pcb->socket->IsAbandoned()) continue;
    if (weakest == nullptr || claim(tp) <= claim(weakest)) weakest = tp;
  }
  if (weakest != nullptr) tcp_close(weakest);
}

void tcp_begin_handshake(tcpcb* tp, TcpState state, std::optional<Sequence> initial_send) {
  tp->initial_send = initial_send.value_or(next_initial_send);
  next_initial_send += kInitialSequenceStep;
  tp->send_unacked = tp->send_next = tp->send_max = tp->initial_send;
  tp->state = state;
  tp->t_timer[kKeepTimer] = kTcpKeepInterval;
}

int tcp_segment_limit(const tcpcb* tp) {
  const bool attached = Ifmgr::Instance().Lookup_net(tp->pcb->foreign.address) != nullptr;
  return attached ? kEthernetMaxSegment : kDefaultMaxSegment;
}

void tcp_accept_max_segment(tcpcb* tp, int offer) {
  tp->max_segment = std::clamp(offer, kSmallestMaxSegment, tcp_segment_limit(tp));
  tp->congestion_window = tp->max_segment;
}

// Jacobson's estimator in fixed point, with gains of 1/8 and 1/4. Timing starts at 1 tick.
void tcp_update_rtt(tcpcb* tp, int ticks) {
  if (tp->smoothed_rtt == 0) {
    tp->smoothed_rtt = ticks * 32;
    tp->rtt_variance = ticks * 8;
  } else {
    const int delta = (ticks - 1) * 4 - (tp->smoothed_rtt >> 3);
    tp->smoothed_rtt = std::max(tp->smoothed_rtt + delta, 1);
    tp->rtt_variance =
        std::max(tp->rtt_variance + std::max(delta, -delta) - (tp->rtt_variance >> 2), 1);
  }
  tp->retransmit_timeout =
      std::min(std::max({tp->EstimatedTimeout(), kTcpMinTimeout, ticks + 2}), kTcpMaxTimeout);
  tp->timed_ticks = 0;
  tp->backoff_shift = 0;
  tp->soft_error = NetError::kNone;
}

void tcp_clock_tick() {
  next_initial_send += kInitialSequenceStep;
  ++clock_ticks;
}

uint32_t tcp_clock() { return clock_ticks; }

}  // namespace zor
