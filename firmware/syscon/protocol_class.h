// What the configuration cycle needs to know of a protocol type: its objects, which keys of a port
// record it obeys, and which devices it serves. The rows are in protocol_table.cc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "syscon/config/device_file_table.h"
#include "syscon/core/mapped_protocol.h"

namespace zor {

// Groups of a port record's keys. What a protocol does not obey keeps its default.
enum PortSettings : uint32_t {
  kWindowSettings = 1 << 0,   // ValidDestStart, ValidDestEnd, ValidLevels
  kKpcWindowLimit = 1 << 1,   // The window is cut to what a KPC frame can carry.
  kMappingSettings = 1 << 2,  // The offsets, ControllingProtocol and -Levels, AllowUpdatesAsTakes
  kRefreshSettings = 1 << 3,  // PeriodicRefresh, PeriodicPoll, RefreshOnConnection
  kBrimalSettings = 1 << 4,   // ProtocolCustom, the level shift, "no source" on the wire
  kAlwaysControlling = 1 << 5,
};

enum class DeviceRole : uint8_t {
  kNone,
  kHostsPanels,   // Any device; it is added with BindDevice.
  kHostsKpc,      // KPC devices, added with BindDevice.
  kDrivesRouter,  // A router device: the protocol gets its map, and controls it on all levels.
  kDrivesAndReportsRouter,  // The same, and it reports that device's status.
};

struct ProtocolProfile {
  EProtocolType type;
  uint32_t settings;       // PortSettings
  const char* port_label;  // "Protocol - <label> on <port> started"
  DeviceRole role = DeviceRole::kNone;
  const char* device_label = "";  // "Device - ... attached to <label>"
};

inline constexpr ProtocolProfile kBrimalProfile = {
    EProtocolType::BRIMAL, kWindowSettings | kMappingSettings | kRefreshSettings | kBrimalSettings,
    "Brimal"};
inline constexpr ProtocolProfile kVordaSlaveProfile = {
    EProtocolType::IVORDA_SLAVE, kWindowSettings | kMappingSettings, "Vorda (Slave)",
    DeviceRole::kDrivesRouter, "Vorda Slave Protocol"};
inline constexpr ProtocolProfile kVordaHostedProfile = {EProtocolType::VORDA_DUMB, kWindowSettings,
                                                        "Vorda (Dumb)", DeviceRole::kHostsPanels,
                                                        "Vorda (Hosted Mode) protocol"};
inline constexpr ProtocolProfile kVordaKpcProfile = {
    EProtocolType::VORDA_KPC_ROUTER, kWindowSettings | kKpcWindowLimit, "KPC Vorda Router Protocol",
    DeviceRole::kHostsKpc, "Vorda (KPC Router) protocol"};
inline constexpr ProtocolProfile kBrimalRouterProfile = {
    EProtocolType::BRIMAL_ROUTER, kAlwaysControlling | kRefreshSettings,
    "Brimal Router Physical Protocol", DeviceRole::kDrivesAndReportsRouter,
    "Brimal Router Control Protocol"};

struct ProtocolClass {
  ProtocolProfile profile;
  // Object `index` of the type's pool; null past its end.
  CMappedProtocol* (*object)(size_t index);
  // Optional: called in every configuration cycle, before any port is bound.
  void (*begin_cycle)(CProtocolManager* protocols, const CDeviceFileTable* files) = nullptr;
};

// ProtocolClass::object for a static std::array of protocols.
template <auto& kObjects>
CMappedProtocol* PoolOf(size_t index) {
  return index < kObjects.size() ? &kObjects[index] : nullptr;
}

// The protocol types of this firmware, in the order of the pool.
std::span<const ProtocolClass> ProtocolTable();

// Gives `manager` every object of every class.
void FillProtocolPool(CProtocolManager& manager, std::span<const ProtocolClass> classes);

// Applies the groups `settings` of `record` to a protocol that has just been bound.
void ApplyPortSettings(CMappedProtocol& protocol, TPortConfig& record, uint32_t settings);

}  // namespace zor
