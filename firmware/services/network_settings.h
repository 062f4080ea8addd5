// The stored settings of the three Ethernet units and the address of the other frame controller.
// The stack takes them at start-up, so a change needs a restart.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "net/address.h"
#include "net/units.h"

namespace zor {

// The unit that is wired to the other frame controller, and the primary interface.
inline constexpr int kPeerLinkUnit = 1;
inline constexpr int kPrimaryInterfaceUnit = 2;

// To change the settings, edit a copy of `CurrentNetworkSettings()` and apply it: half-made edits
// then reach nobody.
struct NetworkSettings {
  struct Unit {
    in_addr address;
    in_addr mask;
    bool enabled = false;  // the unit has stored settings
    in_addr multicast;
  };

  std::array<Unit, kEthernetUnitCount> units{};
  in_addr gateway;
  in_addr broadcast;  // stored, but configures nothing
  uint32_t flags = 0;

  // Each takes a strict dotted quad. Any other text changes nothing and returns false.
  bool SetInterfaceIpText(std::string_view text, int unit);
  bool SetInterfaceMaskText(std::string_view text, int unit);
  bool SetMulticastIpText(std::string_view text, int unit);
  bool SetGatewayText(std::string_view text);
  bool SetBroadcastText(std::string_view text);

  void SetNetworkEnabled(int unit, bool enabled);
  void SetFlags(uint32_t bits) { flags |= bits; }
  void ClearFlags(uint32_t bits) { flags &= ~bits; }

  AddressText GetInterfaceIpText(int unit) const;
  AddressText GetInterfaceMaskText(int unit) const;
  AddressText GetMulticastIpText(int unit) const;
  AddressText GetGatewayText() const;
  AddressText GetBroadcastText() const;  // of unit 0's subnet

  // All zeros when there is no such unit.
  Unit UnitOrBlank(int unit) const;
};

// Reads the settings from NV: the first time, or again when `force` is set.
void LoadNetworkSettings(bool force);
bool AreNetworkSettingsLoaded();

const NetworkSettings& CurrentNetworkSettings();

// Stores `settings` for the next start; the current ones stay in force until then. The presets of
// disabled units are deleted. Returns whether the NV store took every record.
bool SaveNetworkSettings(const NetworkSettings& settings);

// Saves, commits the NV store and asks for a restart. Returns whether all reached the flash.
bool ApplyNetworkSettings(const NetworkSettings& settings);

// The current settings. A unit that does not exist has the address 0.
in_addr GetInterfaceIp(int unit);
in_addr GetInterfaceMask(int unit);
in_addr GetInterfaceBroadcast(int unit);
bool IsNetworkEnabled(int unit);
in_addr GetGateway();
in_addr GetMulticastIp(int unit);
bool IsMulticastIpValid(int unit);

// The other frame controller, read from NV at each call. Without a record the address is 0, and
// the text is empty with the result false.
in_addr GetOtherFcAddress();
bool GetOtherFcAddressText(AddressText* text);

// Stores a strict dotted quad. Returns whether it was written.
bool SetOtherFcAddressText(std::string_view text);

}  // namespace zor
