/*
 * Relays card RPCs with two threads and two sockets. RelayCalls takes a call from the partner's
 * socket, cuts off the target address and sends the rest from the card socket, so the card's
 * answer arrives there for RelayAnswers to pass back. The threads share only the requester, under
 * the mutex, and both relay only while this controller is in control.
 */
#include "app/redundancy/rpc_tunnel.h"

#include <array>
#include <span>

#include "base/byte_order.h"
#include "board/run_state.h"
#include "kernel/console.h"
#include "router/cards/dorn_rpc_protocol.h"
#include "router/control/rpc_tunnel_client.h"
#include "router/entry_points.h"
#include "router/model/zor_router.h"
#include "services/network_settings.h"

namespace zor {
namespace {

constexpr int kCardUnit = 0;
constexpr uint16_t kCardSidePort = 17762;
constexpr int kThreadPriority = 17;
constexpr size_t kThreadStackSize = 0x8000;

using Buffer = std::array<uint8_t, kRpcMaxBytes>;

bool OpenSocket(udp_socket_t& endpoint, int unit, uint16_t port) {
  if (const int error = udp_socket(&endpoint); error != 0) {
    printf("CRPCTunnel: udp_socket: error %d\n", error);
    return false;
  }
  const int error = udp_bind(&endpoint, {GetInterfaceIp(unit), port});
  if (error != 0) printf("CRtxRpcServer: udp_bind: error %d\n", error);
  return error == 0;
}

std::span<const uint8_t> Receive(udp_socket_t& endpoint, Buffer& buffer, sockaddr* sender) {
  const int size = udp_recv(&endpoint, buffer, sender);
  // An error or an empty datagram becomes an empty span; a negative size must not reach the cast,
  // which would make it huge.
  return std::span(buffer).first(size > 0 ? static_cast<size_t>(size) : 0);
}

bool IsOwnCard(in_addr target) {
  // The card server is asked through pRouter, so the caller must have ruled out null first.
  return !target.IsAny() &&
         (target == GetInterfaceBroadcast(kCardUnit) || pRouter->card_server().IsCardLocal(target));
}

}  // namespace

void CRPCTunnel::Init() {
  if (!OpenSocket(partner_socket_, kPeerLinkUnit, kTunnelRelayPort)) return;
  if (!OpenSocket(card_socket_, kCardUnit, kCardSidePort)) return;
  // No thread starts unless both sockets are bound, since each thread receives on one and sends on
  // the other.
  kthread_spawn<&CRPCTunnel::RelayAnswers>(answer_thread_, "RPC_TUNNELB", kThreadPriority, this,
                                           kThreadStackSize);
  kthread_spawn<&CRPCTunnel::RelayCalls>(call_thread_, "RPC_TUNNELP", kThreadPriority, this,
                                         kThreadStackSize);
}

// The last whole word of a call is the address of the card that it is for.
void CRPCTunnel::RelayCalls() {
  for (Buffer buffer;;) {
    sockaddr sender;
    const auto datagram = Receive(partner_socket_, buffer, &sender);
    const size_t words = datagram.size() / kRpcWordSize;
    // Two words are the least that can hold a call and its target. With four-byte words, a 46-byte
    // datagram counts as 11: the call is bytes 0 to 39, the target bytes 40 to 43, and the last
    // two are ignored.
    if (words < 2 || !IsInControl() || pRouter == nullptr) continue;
    {
      // Stored before the call goes out, so that a quick answer already finds its destination.
      MutexLock lock(mutex_);
      requester_ = sender;
    }
    const size_t call_size = (words - 1) * kRpcWordSize;
    const in_addr target = {LoadBe32(&datagram[call_size])};
    if (!IsOwnCard(target)) continue;
    udp_sendto(&card_socket_, datagram.first(call_size), {target, kDornRpcServerPort});
  }
}

void CRPCTunnel::RelayAnswers() {
  for (Buffer buffer;;) {
    const auto datagram = Receive(card_socket_, buffer, nullptr);
    MutexLock lock(mutex_);
    if (IsInControl() && requester_) {
      udp_sendto(&partner_socket_, datagram, *requester_);
    }
  }
}

}  // namespace zor
