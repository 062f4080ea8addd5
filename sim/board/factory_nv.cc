// The NV records of a new controller. A setting that is not listed starts at its default.

#include <string>

#include "sim/board/factory_flash.h"

namespace zor::sim {
namespace {

constexpr uint16_t kPeerAddressRecord = 23;
constexpr uint16_t kFirstPresetRecord = 6000;
constexpr size_t kTextFieldSize = 16;
constexpr uint8_t kPeerLinkUnit = 1;

// Unit n is on 10.20.n.0/24.
uint8_t HostNumber(Position position, uint8_t unit) {
  return (unit == kPeerLinkUnit ? 1 : 201) + static_cast<int>(position);
}

NvRecord NetworkPreset(Position position, uint8_t unit) {
  const uint8_t fields[][4] = {
      {10, 20, unit, HostNumber(position, unit)},
      {255, 255, 255, 0},    // Mask.
      {},                    // No gateway.
      {255, 255, 255, 255},  // Broadcast.
      {},                    // Flags.
  };
  std::vector<uint8_t> data(kTextFieldSize);
  for (const auto& field : fields) data.insert(data.end(), std::begin(field), std::end(field));
  return {static_cast<uint16_t>(kFirstPresetRecord + unit), data};
}

NvRecord PeerAddress(Position position) {
  const Position peer = position == Position::kTop ? Position::kBottom : Position::kTop;
  std::string text = "10.20.1." + std::to_string(HostNumber(peer, kPeerLinkUnit));
  text.resize(kTextFieldSize);
  return {kPeerAddressRecord, {text.begin(), text.end()}};
}

}  // namespace

std::vector<NvRecord> FactoryNvRecords(Position position) {
  return {
      NetworkPreset(position, 0),
      NetworkPreset(position, 1),
      NetworkPreset(position, 2),
      PeerAddress(position),
  };
}

}  // namespace zor::sim
