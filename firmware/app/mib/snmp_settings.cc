#include "app/mib/snmp_settings.h"

#include <algorithm>
#include <array>

#include "base/byte_reader.h"
#include "kernel/console.h"
#include "kernel/timer.h"
#include "services/net_presets.h"
#include "services/snmp/agent.h"
#include "storage/nv_store.h"

namespace zor {
namespace {

constexpr std::chrono::milliseconds kColdStartRepeat = 1500ms;

// A record of communities has one field for each, padded with zeros and not always terminated.
constexpr size_t kFieldSize = StoredCommunity::capacity();

template <size_t Fields>
StoredCommunity LoadCommunity(NvId id, size_t field, std::string_view fallback) {
  std::array<char, Fields * kFieldSize> record;
  if (nvRead(AsWritableBytes(record), id) != int{record.size()}) return StoredCommunity(fallback);
  return StoredCommunity(BoundedText(&record[field * kFieldSize], kFieldSize));
}

template <size_t Fields>
bool SaveCommunities(NvId id, const std::string_view (&communities)[Fields]) {
  std::array<uint8_t, Fields * kFieldSize> record{};
  for (size_t field = 0; field < Fields; ++field) {
    CopyBytes({&record[field * kFieldSize], kFieldSize}, AsBytes(communities[field]));
  }
  return nvWrite(record, id) == 0;
}

}  // namespace

// Not through recall_snmp_settings, which complains of a missing record: that is the normal case.
TrapDestinations LoadTrapDestinations() {
  std::array<uint8_t, TrapDestinations::capacity() * sizeof(uint32_t)> record{};
  nvRead(record, kNvSnmpSettings);
  TrapDestinations destinations;
  for (ByteReader fields(record); !fields.empty();) {
    const in_addr address{fields.Be32()};
    if (!address.IsAny()) destinations.push_back(address);
  }
  return destinations;
}

bool SaveTrapDestinations(const TrapDestinations& destinations) {
  SnmpTrapAddresses addresses{};
  std::ranges::copy(destinations, addresses.begin());
  return commit_snmp_settings(addresses) == 0 && nvCommit() == 0;
}

void ApplyTrapDestinations(const TrapDestinations& destinations) {
  snmp_clear_trap_dests();
  for (const in_addr address : destinations) {
    const AddressText text = inet_ntoa(address);
    if (snmp_add_trap_dest(text.c_str()) == 0) {
      printf("added trap destination %s\n", text.c_str());
    } else {
      printf("%s error adding trap session\n", "refresh_trap_dests");
    }
  }
}

void refresh_trap_dests() {
  const TrapDestinations destinations = LoadTrapDestinations();
  ApplyTrapDestinations(destinations);
  if (destinations.empty()) return;
  // The first may be lost: the links have only just come up.
  snmp_send_coldstart_trap();
  kthread_sleep_for(kColdStartRepeat);
  snmp_send_coldstart_trap();
}

StoredCommunity snmpLoadRoCommunity() {
  return LoadCommunity<2>(kNvSnmpCommunities, 0, kDefaultRoCommunity);
}

StoredCommunity snmpLoadRwCommunity() {
  return LoadCommunity<2>(kNvSnmpCommunities, 1, kDefaultRwCommunity);
}

StoredCommunity snmpLoadTrapCommunity() {
  return LoadCommunity<1>(kNvSnmpTrapCommunity, 0, kDefaultTrapCommunity);
}

bool SaveSnmpCommunities(std::string_view read_only, std::string_view read_write) {
  return SaveCommunities(kNvSnmpCommunities, {read_only, read_write});
}

bool SaveSnmpTrapCommunity(std::string_view community) {
  return SaveCommunities(kNvSnmpTrapCommunity, {community});
}

}  // namespace zor
