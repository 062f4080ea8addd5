#include "services/network_settings.h"

#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "base/text.h"
#include "kernel/console.h"
#include "services/net_presets.h"
#include "storage/nv_store.h"

namespace zor {
namespace {

using MulticastRecord = std::array<uint8_t, kEthernetUnitCount * sizeof(uint32_t)>;

NetworkSettings current;
bool load_started;
bool loaded;

bool IsUnit(int unit) { return unit >= 0 && unit < kEthernetUnitCount; }

void LoadPreset(int unit) {
  net_settings_t preset;
  preset.broadcast = kBroadcastAddress;
  current.units[unit].enabled = recall_net_settings(&preset, unit) == kNetSettingsSize;
  current.units[unit].address = preset.address;
  current.units[unit].mask = preset.netmask;
  if (unit == 0) {
    current.gateway = preset.gateway;
    current.broadcast = preset.broadcast;
    current.flags = preset.flags;
  }
}

void LoadMulticastAddresses() {
  MulticastRecord record;
  if (nvRead(record, PRESET_MULTICAST_IP) != std::ssize(record)) {
    puts("Multicast IP not set");
    return;
  }
  ByteReader reader(record);
  for (int unit = 0; unit < kEthernetUnitCount; ++unit) {
    current.units[unit].multicast = {reader.Be32()};
    printf("Multicast IP %d %s\n", unit, IsMulticastIpValid(unit) ? "valid" : "not valid");
  }
}

bool StorePreset(const NetworkSettings& settings, int unit) {
  const NetworkSettings::Unit& stored = settings.units[unit];
  if (!stored.enabled) {
    delete_net_settings(unit);  // Fails only when there is none.
    return true;
  }
  const net_settings_t preset{stored.address, stored.mask, settings.gateway, settings.broadcast,
                              settings.flags};
  if (commit_net_settings(preset, unit) == 0) return true;
  printf("Warning! nv store failed for the network preset of unit %d\n", unit);
  return false;
}

bool StoreMulticastAddresses(const NetworkSettings& settings) {
  MulticastRecord record;
  ByteWriter writer(record);
  for (const NetworkSettings::Unit& unit : settings.units) writer.Be32(unit.multicast.s_addr);
  if (nvWrite(record, PRESET_MULTICAST_IP) == 0) return true;
  puts("Warning! nv store failed for PRESET_MULTICAST_IP");
  return false;
}

}  // namespace

bool NetworkSettings::SetInterfaceIpText(std::string_view text, int unit) {
  return IsUnit(unit) && inet_aton_strict(text, &units[unit].address);
}

bool NetworkSettings::SetInterfaceMaskText(std::string_view text, int unit) {
  return IsUnit(unit) && inet_aton_strict(text, &units[unit].mask);
}

bool NetworkSettings::SetMulticastIpText(std::string_view text, int unit) {
  return IsUnit(unit) && inet_aton_strict(text, &units[unit].multicast);
}

bool NetworkSettings::SetGatewayText(std::string_view text) {
  return inet_aton_strict(text, &gateway);
}

bool NetworkSettings::SetBroadcastText(std::string_view text) {
  return inet_aton_strict(text, &broadcast);
}

void NetworkSettings::SetNetworkEnabled(int unit, bool enabled) {
  if (IsUnit(unit)) units[unit].enabled = enabled;
}

NetworkSettings::Unit NetworkSettings::UnitOrBlank(int unit) const {
  return IsUnit(unit) ? units[unit] : Unit{};
}

AddressText NetworkSettings::GetInterfaceIpText(int unit) const {
  return inet_ntoa(UnitOrBlank(unit).address);
}

AddressText NetworkSettings::GetInterfaceMaskText(int unit) const {
  return inet_ntoa(UnitOrBlank(unit).mask);
}

AddressText NetworkSettings::GetMulticastIpText(int unit) const {
  return inet_ntoa(UnitOrBlank(unit).multicast);
}

AddressText NetworkSettings::GetGatewayText() const { return inet_ntoa(gateway); }

AddressText NetworkSettings::GetBroadcastText() const {
  return inet_ntoa(BroadcastOf(units[0].address, units[0].mask));
}

void LoadNetworkSettings(bool force) {
  if (load_started && !force) return;
  load_started = true;
  for (int unit = 0; unit < kEthernetUnitCount; ++unit) LoadPreset(unit);
  loaded = true;
  set_net_flag(current.flags & net_settings_t::kNetFlag);
  LoadMulticastAddresses();

  printf("retrieved ip addrs/masks/enabled");
  for (const NetworkSettings::Unit& unit : current.units) {
    printf(" (%x,%x,%d)", static_cast<unsigned>(unit.address.s_addr),
           static_cast<unsigned>(unit.mask.s_addr), unit.enabled);
  }
  putchar('\n');
}

bool AreNetworkSettingsLoaded() { return loaded; }

const NetworkSettings& CurrentNetworkSettings() { return current; }

// The running stack, the peer exchange and the cards go on with the current settings: they are
// what the interfaces were given at the start.
bool SaveNetworkSettings(const NetworkSettings& settings) {
  bool stored = true;
  for (int unit = kEthernetUnitCount - 1; unit >= 0; --unit) stored &= StorePreset(settings, unit);
  return StoreMulticastAddresses(settings) && stored;
}

bool ApplyNetworkSettings(const NetworkSettings& settings) {
  const bool stored = SaveNetworkSettings(settings);
  const bool committed = nvCommit() == 0;
  if (!committed) puts("Warning! nv commit failed for the network settings");
  if (!stored || !committed) return false;
  puts("Please restart for network setting to take effect.");
  return true;
}

in_addr GetInterfaceIp(int unit) { return current.UnitOrBlank(unit).address; }
in_addr GetInterfaceMask(int unit) { return current.UnitOrBlank(unit).mask; }
in_addr GetInterfaceBroadcast(int unit) {
  return BroadcastOf(GetInterfaceIp(unit), GetInterfaceMask(unit));
}
bool IsNetworkEnabled(int unit) { return current.UnitOrBlank(unit).enabled; }
in_addr GetGateway() { return current.gateway; }
in_addr GetMulticastIp(int unit) { return current.UnitOrBlank(unit).multicast; }
bool IsMulticastIpValid(int unit) { return GetMulticastIp(unit).IsMulticast(); }

in_addr GetOtherFcAddress() {
  AddressText text;
  GetOtherFcAddressText(&text);
  return inet_addr(Trim(text.view()));
}

bool GetOtherFcAddressText(AddressText* text) {
  *text = {};
  const bool present = nvRead(AsWritableBytes(text->characters), kNvPeerAddress) > 0;
  text->characters.back() = '\0';
  return present;
}

bool SetOtherFcAddressText(std::string_view text) {
  in_addr address;
  if (!inet_aton_strict(text, &address)) return false;
  // What was typed may have blanks or leading zeros, and not fit the record.
  const AddressText plain = inet_ntoa(address);
  return nvWrite(AsBytes({plain.c_str(), plain.characters.size()}), kNvPeerAddress) == 0;
}

}  // namespace zor
