// TCP as the rest of the stack sees it: RFC 793 and RFC 1122, with the slow start, congestion
// avoidance, fast retransmit and fast recovery of RFC 2001. It offers neither window scaling nor
// timestamps.
#pragma once

#include "net/address.h"
#include "net/error.h"
#include "net/ip/header.h"
#include "net/mbuf.h"
#include "net/socket.h"

namespace zor {

struct Socket;

void tcp_init();

enum class TcpRequest {
  kAttach = 1,
  kBind,  // to `address`
  kListen,
  kDetach,
  kAbort,
  kAccept,   // fills `address` with the peer's
  kConnect,  // to `address`
  kDisconnect,
  kShutdown,   // of the send side
  kSend,       // the send ring has more data
  kDataTaken,  // the receive ring has more room
  kLocalAddress,
  kPeerAddress,
};

// Serves the socket layer. A socket that TCP has let go of gets kInvalidParameter.
NetError tcp_usrreq(Socket* so, TcpRequest request, sockaddr* address = nullptr);

// Both need the stack lock.
NetError tcp_set_option(Socket* so, SocketOption option, int value);
NetError tcp_get_option(Socket* so, SocketOption option, int* value);

// For an empty pool: ends the oldest closed connection in TIME_WAIT or, failing that, one that only
// waits for its peer to close too. All their data has been acknowledged. Needs the stack lock.
void tcp_reclaim_socket();

// Takes a datagram in one buffer, with its data at the IP header. Needs the stack lock.
void tcp_input(mbuf* packet, IpHeader header);

// Every 500 ms: the timers of all connections.
void tcp_slowtimo();

// Every 100 ms: the delayed acknowledgements.
void tcp_fasttimo();

}  // namespace zor
