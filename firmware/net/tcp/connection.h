// The control block of one TCP connection, and what input, output, the timers and the requests of
// the socket layer all do to it. Times are in ticks of 500 ms. Everything needs the stack lock.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "net/error.h"
#include "net/reassembly_list.h"
#include "net/socket/socket_record.h"
#include "net/tcp/pcb.h"
#include "net/tcp/segment.h"

namespace zor {

inline constexpr int kTcpTicksPerSecond = 2;
inline constexpr int kTcpKeepIdle = 2 * 3600 * kTcpTicksPerSecond;
inline constexpr int kTcpKeepInterval = 75 * kTcpTicksPerSecond;  // also the limit of a handshake
inline constexpr int kTcpMaxIdle = 8 * kTcpKeepInterval;
inline constexpr int kTcpTimeWait = 60 * kTcpTicksPerSecond;
inline constexpr int kTcpMinTimeout = 1 * kTcpTicksPerSecond;
inline constexpr int kTcpMaxTimeout = 64 * kTcpTicksPerSecond;
inline constexpr int kTcpMaxWindow = 65535;

// Code compares states by this order.
enum class TcpState {
  kClosed,
  kListen,
  kSynSent,
  kSynReceived,
  kEstablished,
  kCloseWait,
  kFinWait1,
  kClosing,
  kLastAck,
  kFinWait2,
  kTimeWait,
};

enum TcpTimer { TCPT_REXMT, kPersistTimer, kKeepTimer, k2MslTimer, kTcpTimerCount };

struct tcpcb {
  Socket* socket() const { return pcb->socket; }
  bool IsSynchronized() const { return state > TcpState::kSynSent; }

  // The retransmit time-out that the estimate gives, before limits and back-off.
  int EstimatedTimeout() const { return ((smoothed_rtt >> 3) + rtt_variance) >> 2; }

  // After a loss: slow start will end at half of what was in flight.
  void HalveThreshold();

  Pcb* pcb;
  TcpState state;
  std::array<int, kTcpTimerCount> t_timer;  // 0: not running
  int backoff_shift;
  int retransmit_timeout;
  int idle_ticks;
  NetError soft_error;  // reported in place of a time-out

  bool ack_now;
  bool ack_delayed;
  bool no_delay;
  bool fin_sent;
  bool force_probe;  // send one byte into a closed window
  int max_segment;

  Sequence initial_send;
  Sequence send_unacked;
  Sequence send_next;
  Sequence send_max;         // the highest sent
  Sequence window_sequence;  // of the segment that last set `send_window`
  Sequence window_ack;
  int send_window;
  int largest_send_window;
  int congestion_window;
  int slow_start_threshold;
  int duplicate_acks;

  Sequence receive_next;
  Sequence receive_urgent;
  Sequence advertised_edge;
  Sequence last_ack_sent;
  ReassemblyList out_of_order;

  int timed_ticks;  // 0: no segment is being timed
  Sequence timed_sequence;
  int smoothed_rtt;  // ticks x 32; 0: no estimate
  int rtt_variance;  // ticks x 16

  std::optional<Sequence> recent_timestamp;
  uint32_t recent_timestamp_tick;
};

// Gives the socket its control blocks, in the closed state. Fails with kNoBuffers.
NetError tcp_attach(Socket* so);

// Frees the control blocks. `tp` is gone afterwards.
void tcp_close(tcpcb* tp);

// Resets the peer if it knows of the connection, leaves `error` for the socket, and closes.
void tcp_drop(tcpcb* tp, NetError error);

// Starts the handshake in `state`. Without `initial_send` the next one in turn is taken.
void tcp_begin_handshake(tcpcb* tp, TcpState state, std::optional<Sequence> initial_send = {});

// The largest segment for this peer: a full frame on an attached subnet, else the safe default.
int tcp_segment_limit(const tcpcb* tp);

// Takes the segment size that the peer offers.
void tcp_accept_max_segment(tcpcb* tp, int offer);

// Adds a measured round trip to the estimate.
void tcp_update_rtt(tcpcb* tp, int ticks);

// Counts the slow ticks, and moves the initial sequence number on with them.
void tcp_clock_tick();
uint32_t tcp_clock();

// Starts the persist timer with the next step of the back-off.
void tcp_set_persist(tcpcb* tp);

// Sends all that the state and the windows allow.
NetError tcp_output(tcpcb* tp);

// Sends a segment without data, outside the connection's flow: a reset or a keep-alive probe.
// It reuses `buffer`; given null, it takes one if there is any.
void tcp_respond(const TcpHeader& header, mbuf* buffer);

}  // namespace zor
