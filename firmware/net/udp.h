// UDP endpoints. The owner embeds a `udp_socket_t`, opens and binds it, and must close it before
// its memory goes away. Checksums are neither sent nor verified.
//
// Every call takes the stack lock itself. Those that wait must be made without it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "kernel/semaphore.h"
#include "net/address.h"
#include "net/error.h"
#include "net/ip/header.h"
#include "net/ip/igmp.h"
#include "net/mbuf.h"

namespace zor {

inline constexpr int kUdpHeaderSize = 8;

// The most that one Ethernet frame carries. Datagrams are never sent in fragments.
inline constexpr int kUdpMaxFramePayload = 1472;

// The fields are the stack's.
struct udp_socket_t {
  udp_socket_t* next;
  bool bound;
  bool receive_shut;
  bool send_shut;
  sockaddr local;
  int receive_limit;
  PacketQueue queue;
  int queued_bytes;  // headers included
  int queued_buffers;
  semaphore arrivals;  // one unit for each datagram queued
  uint8_t time_to_live;
  uint8_t type_of_service;
  std::array<IgmpMembership, 8> memberships;
  in_addr multicast_interface;
  bool multicast_interface_set;
  uint8_t multicast_time_to_live;
};

// Opens the endpoint, unbound: it can send (from port 0) but receives nothing. Returns 0.
int udp_socket(udp_socket_t* endpoint);

// Port 0 picks a free one from 49152 up. Any address is accepted, and broadcasts arrive whatever
// it is. Returns 0, or -1 when another endpoint has the port.
int udp_bind(udp_socket_t* endpoint, const sockaddr& local);

// As `udp_bind`, but port 0 picks one below 1024.
int udp_bind_reserved(udp_socket_t* endpoint, const sockaddr& local);

// Leaves its groups and drops what is queued. A thread waiting in `udp_recv` is not woken.
// Returns 0.
int udp_close(udp_socket_t* endpoint);

// Returns the length, or -1 without a buffer or a route, or when `data` does not fit a buffer.
int udp_sendto(udp_socket_t* endpoint, std::span<const uint8_t> data, const sockaddr& destination,
               MbufFlags flags = {});

// Waits for a datagram and returns the bytes copied; the rest of a longer one is lost.
int udp_recv(udp_socket_t* endpoint, std::span<uint8_t> buffer, sockaddr* from = nullptr);

// To wait for a datagram or something else: wait on the semaphore of `udp_recv_begin`, then call
// `udp_recvfrom` if it was that semaphore and `udp_recv_cancel` if not.
inline semaphore* udp_recv_begin(udp_socket_t* endpoint) { return &endpoint->arrivals; }
inline void udp_recv_cancel(udp_socket_t*) {}

// As `udp_recv` without the wait: returns 0 when nothing is queued.
int udp_recvfrom(udp_socket_t* endpoint, std::span<uint8_t> buffer, sockaddr* from = nullptr);

enum class UdpOption {
  kMulticastTimeToLive = 1,
  kAddMembership = 2,       // takes a MulticastRequest
  kDropMembership = 3,      // takes a MulticastRequest, of which only the group counts
  kMulticastInterface = 4,  // takes the interface's address
  kTypeOfService = 5,
  kTimeToLive = 6,
  kReceiveLimit = 0x80000,  // bytes, kept within 256 to 131072; 16384 at first
};

struct MulticastRequest {
  in_addr group;
  in_addr interface;
};

// Return 0 or -1. An unknown option, or one given the wrong kind of value, stores an error; a
// membership that cannot be added or dropped does not.
int udp_setsockopt(udp_socket_t* endpoint, UdpOption option, int value, NetError* error = nullptr);
int udp_setsockopt(udp_socket_t* endpoint, UdpOption option, in_addr value,
                   NetError* error = nullptr);
int udp_setsockopt(udp_socket_t* endpoint, UdpOption option, const MulticastRequest& value,
                   NetError* error = nullptr);

// Bit 0 of `how` marks the receive side shut and drops what is queued; bit 1 marks the send side.
// The marks stop nothing. Returns 0.
int udp_shutdown(udp_socket_t* endpoint, int how);

sockaddr udp_getsockname(const udp_socket_t* endpoint);

// Without copying: fill a buffer from `udp_mget` (null when there is none) and give it to
// `udp_msend`, which consumes it; give a received buffer chain back with `udp_mfree`.
mbuf* udp_mget();
int udp_msend(udp_socket_t* endpoint, mbuf* payload, const sockaddr& destination);
mbuf* udp_mrecv(udp_socket_t* endpoint, sockaddr* from);
mbuf* udp_mrecvfrom(udp_socket_t* endpoint, sockaddr* from);  // null when nothing is queued
inline void udp_mfree(udp_socket_t*, mbuf* payload) { m_free_chain(payload); }
inline semaphore* udp_mrecv_begin(udp_socket_t* endpoint) { return udp_recv_begin(endpoint); }
inline void udp_mrecv_cancel(udp_socket_t* endpoint) { udp_recv_cancel(endpoint); }

// Lists the endpoints on the console.
void udp_dump();

// For the stack.
void udp_init();
void udp_input(mbuf* packet, const IpHeader& header);

}  // namespace zor
