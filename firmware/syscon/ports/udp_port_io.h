// The datagram port: one UDP endpoint, which sends to the same port at every peer.
#pragma once

#include <cstdint>

#include "net/udp.h"
#include "syscon/ports/port_io.h"

namespace zor {

class CUdpPortIO final : public IDatagramPortIO {
 public:
  void InitResources() override {}
  // False when the local port is taken, or either number is no UDP port.
  bool Open(int local_port, int remote_port);
  void Shutdown() override;

  EPortKind GetPortType() const override { return EPortKind::kUdp; }
  int GetPortNumber() const override { return local_port_; }

  PlatformSemaphoreType* GetWaitHandle() override { return udp_recv_begin(&endpoint_); }
  bool SendTo(in_addr address, ByteSpan data) override;
  int RecvFrom(MutableByteSpan buffer, in_addr& address) override;

 private:
  bool open_ = false;
  uint16_t local_port_ = 0;
  uint16_t remote_port_ = 0;
  udp_socket_t endpoint_{};
};

}  // namespace zor
