#include "router/ports/port_ids.h"

#include <iterator>

namespace zor {

const char* portName(PortId port) {
  static constexpr const char* kNames[] = {"UN",  "S1",  "S2",   "S3",   "S4", "S5",
                                           "V1",  "V2",  "V3",   "V4",   "D1", "D2",
                                           "DV1", "DV2", "SC-P", "FC-P", "E1", "E2"};
  return kNames[port < std::size(kNames) ? port : 0];
}

const char* protocolName(ProtocolKind kind) {
  static constexpr const char* kNames[] = {"NO", "BM", "VD", "DN"};
  const auto index = static_cast<uint16_t>(kind);
  return index < std::size(kNames) ? kNames[index] : "UN";
}

}  // namespace zor
