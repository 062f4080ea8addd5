/*
 * Starts the Ethernet units of the network stack at fixed addresses, and gives the socket helpers
 * that a body uses once StartBareStack has returned.
 */
#include "tests/support/bare_stack.h"

#include "base/assert.h"
#include "net/ifmgr.h"
#include "net/socket.h"
#include "net/stack.h"
#include "net/units.h"

namespace zor::test {

void StartBareStack(const MfeParameters& driver) {
  const int level = net_init(kEthernetUnitCount, kMaxPacketBuffers, 0, 0);
  for (uint8_t unit = 0; unit < kEthernetUnitCount; ++unit) {
    ether_softc* sc = mfe_init_clock(unit, driver);
    // A unit whose driver returns null is passed over, and the others still start.
    if (sc == nullptr) continue;
    ether_set_addr(sc, MakeAddress(10, 20, unit, 201), MakeAddress(255, 255, 255, 0));
    Ifmgr::Instance().Init_add_primary_if(unit, sc);
  }
  net_start(18, level);
  ether_input_enable(true);
}

int ListenOn(uint16_t port) {
  const int fd = socket();
  ZOR_ASSERT(bind(fd, {kAnyAddress, port}) == 0 && listen(fd, 5) == 0);
  return fd;
}

void EchoStream(int fd) {
  uint8_t buffer[3000];
  // An error from recv ends the loop just as the end of the stream does.
  for (int count; (count = recv(fd, buffer)) > 0;) send(fd, std::span(buffer, count));
  socket_close(fd);
}

}  // namespace zor::test
