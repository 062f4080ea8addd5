#include "syscon/ports/udp_port_io.h"

namespace zor {

bool CUdpPortIO::Open(int local_port, int remote_port) {
  Shutdown();
  if (!IsIpPortNumber(local_port) || !IsIpPortNumber(remote_port)) return false;
  if (udp_socket(&endpoint_) != 0) return false;
  if (udp_bind(&endpoint_, sockaddr{kAnyAddress, static_cast<uint16_t>(local_port)}) != 0) {
    udp_close(&endpoint_);
    return false;
  }
  local_port_ = static_cast<uint16_t>(local_port);
  remote_port_ = static_cast<uint16_t>(remote_port);
  open_ = true;
  return true;
}

void CUdpPortIO::Shutdown() {
  if (open_) udp_close(&endpoint_);
  open_ = false;
}

bool CUdpPortIO::SendTo(in_addr address, ByteSpan data) {
  return open_ && !data.empty() &&
         udp_sendto(&endpoint_, data, sockaddr{address, remote_port_}) ==
             static_cast<int>(data.size());
}

int CUdpPortIO::RecvFrom(MutableByteSpan buffer, in_addr& address) {
  sockaddr from;
  const int count = open_ ? udp_recvfrom(&endpoint_, buffer, &from) : 0;
  address = from.address;
  return count;
}

}  // namespace zor
