#include "net/ether/miim.h"

namespace zor {
namespace {

void miim_done(MiimRequest* request) { sema_post(request->finished); }

uint16_t AddressOf(uint8_t phy, uint8_t phy_register) { return phy << 8 | phy_register; }

}  // namespace

int miim_request(MIIMBus* bus, MiimRequest* request) {
  request->done = miim_done;
  bus->Submit(request);
  sema_wait(request->finished, "procure");
  return request->status;
}

int miim_read(MIIMBus* bus, uint8_t phy, uint8_t phy_register, uint16_t* value) {
  MiimRequest request{MiimRequest::kRead, AddressOf(phy, phy_register), 0};
  const int status = miim_request(bus, &request);
  *value = request.data;
  return status;
}

int miim_write(MIIMBus* bus, uint8_t phy, uint8_t phy_register, uint16_t value) {
  MiimRequest request{MiimRequest::kWrite, AddressOf(phy, phy_register), value};
  return miim_request(bus, &request);
}

}  // namespace zor
