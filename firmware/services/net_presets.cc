#include "services/net_presets.h"

#include <initializer_list>

#include "base/assert.h"
#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "kernel/console.h"
#include "storage/nv_store.h"

namespace zor {
namespace {

constexpr std::chrono::seconds kFlushAfter{20};
constexpr std::chrono::seconds kFlushAtLatest{60};

constexpr NvId kNvDefaultPreset = 1;
constexpr size_t kPresetTextSize = 16;  // unused, and written as zeros

// Every record here is some unused bytes and then big-endian words.
using RecordBuffer = std::array<uint8_t, kNetSettingsSize>;

int Recall(NvId id, size_t unused_bytes, std::initializer_list<uint32_t*> words) {
  RecordBuffer buffer;
  const auto record = std::span(buffer).first(unused_bytes + words.size() * sizeof(uint32_t));
  const int length = nv_load(id, record);
  if (length == std::ssize(record)) {
    ByteReader reader(record.subspan(unused_bytes));
    for (uint32_t* word : words) *word = reader.Be32();
  }
  return length;
}

int Commit(NvId id, size_t unused_bytes, std::initializer_list<uint32_t> words) {
  RecordBuffer buffer;
  ByteWriter writer(buffer);
  writer.Fill(unused_bytes);
  for (const uint32_t word : words) writer.Be32(word);
  return nv_store(id, writer.written(), kFlushAfter, kFlushAtLatest);
}

NvId PresetId(int port) { return static_cast<NvId>(kNvNetworkPreset0 + port); }

NvId RouteId(int entry) {
  ZOR_ASSERT_AS(entry >= 0 && entry < MAX_ROUTE_NUMBER, "entry<MAX_ROUTE_NUMBER");
  return static_cast<NvId>(kNvRouteSlot0 + entry);
}

int RecallPreset(NvId id, net_settings_t* settings) {
  return Recall(id, kPresetTextSize,
                {&settings->address.s_addr, &settings->netmask.s_addr, &settings->gateway.s_addr,
                 &settings->broadcast.s_addr, &settings->flags});
}

}  // namespace

int recall_net_settings(net_settings_t* settings, int port) {
  const int length = RecallPreset(PresetId(port), settings);
  if (length < 0) {
    printf("net_settings: no preset found for port %d %p\n", port, settings);
  } else {
    printf("net_settings: preset found for port %d %p, len %d\n", port, settings, length);
  }
  return length;
}

int commit_net_settings(const net_settings_t& settings, int port) {
  return Commit(PresetId(port), kPresetTextSize,
                {settings.address.s_addr, settings.netmask.s_addr, settings.gateway.s_addr,
                 settings.broadcast.s_addr, settings.flags});
}

int delete_net_settings(int port) { return nv_delete(PresetId(port), kFlushAfter, kFlushAtLatest); }

int delete_unit0_net_settings() { return delete_net_settings(0); }

int recall_default_net_settings(net_settings_t* settings) {
  return RecallPreset(kNvDefaultPreset, settings);
}

int recall_route_settings(nvcfg_route_t* route, int entry) {
  return Recall(RouteId(entry), 0,
                {&route->destination.s_addr, &route->netmask.s_addr, &route->gateway.s_addr});
}

int commit_route_settings(const nvcfg_route_t& route, int entry) {
  return Commit(RouteId(entry), 0,
                {route.destination.s_addr, route.netmask.s_addr, route.gateway.s_addr});
}

int recall_snmp_settings(SnmpTrapAddresses* addresses) {
  auto& [a, b, c, d, e] = *addresses;
  const int length =
      Recall(kNvSnmpSettings, 0, {&a.s_addr, &b.s_addr, &c.s_addr, &d.s_addr, &e.s_addr});
  if (length < 0) printf("no preset found - SNMP Pkt %p\n", static_cast<void*>(addresses));
  return length;
}

int commit_snmp_settings(const SnmpTrapAddresses& addresses) {
  const auto& [a, b, c, d, e] = addresses;
  return Commit(kNvSnmpSettings, 0, {a.s_addr, b.s_addr, c.s_addr, d.s_addr, e.s_addr});
}

}  // namespace zor
