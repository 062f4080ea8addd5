#include "net/ether/framing.h"

#include <algorithm>
#include <array>
#include <optional>

#include "base/assert.h"
#include "base/byte_writer.h"
#include "kernel/console.h"
#include "net/ether/arp.h"
#include "net/ifmgr.h"
#include "net/ip/ip.h"
#include "net/locks.h"

namespace zor {
namespace {

constexpr int kSourceOffset = 6;
constexpr int kTypeOffset = 12;
constexpr int kMinFrameSize = 60;
constexpr uint16_t kLowestEtherType = 0x0800;  // below it, the field is an IEEE 802.3 length

struct TypeHandler {
  uint16_t type;
  void (*handler)(mbuf*);
  void (*handler_with_argument)(void*, mbuf*);
  void* argument;
};

std::array<TypeHandler, 4> type_handlers;
size_t type_count;

const TypeHandler* FindHandler(uint16_t type) {
  const auto registered = std::span(type_handlers).first(type_count);
  const auto found = std::ranges::find(registered, type, &TypeHandler::type);
  return found != registered.end() ? &*found : nullptr;
}

NetError AddHandler(const TypeHandler& entry) {
  if (type_count == type_handlers.size()) return NetError::kNoSpace;
  if (FindHandler(entry.type) != nullptr) return NetError::kFileExists;
  type_handlers[type_count++] = entry;
  return NetError::kNone;
}

ether_softc* OutgoingSoftc(const mbuf* packet) {
  ether_softc* esoftc = packet->mh_if->if_softc;
  ZOR_ASSERT(esoftc);
  return esoftc;
}

void PrintMac(const uint8_t* mac) {
  printf("%02x:%02x:%02x:%02x:%02x:%02x ", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

void Trace(std::span<const uint8_t> frame, bool with_datagram) {
  if (frame.size() < kEtherHeaderSize) return;
  const uint16_t type = LoadBe16(&frame[kTypeOffset]);
  if (type == kEtherTypeArp) return;
  PrintMac(frame.data());
  PrintMac(&frame[kSourceOffset]);
  printf("%04x", type);
  if (with_datagram && type == kEtherTypeIp && frame.size() >= kEtherHeaderSize + kIpHeaderSize) {
    const IpHeader header = ReadIpHeader(frame.subspan(kEtherHeaderSize));
    printf(" %s > %s protocol %d", inet_ntoa(header.source).c_str(),
           inet_ntoa(header.destination).c_str(), static_cast<int>(header.protocol));
  }
  putchar('\n');
}

}  // namespace

void ether_prepend_header(mbuf* packet, const MacAddress& destination, const MacAddress& source,
                          uint16_t type) {
  ByteWriter header(m_prepend(packet, kEtherHeaderSize));
  header.Bytes(destination);
  header.Bytes(source);
  header.Be16(type);
}

NetError ether_output(mbuf* packet, const sockaddr& next_hop) {
  ether_softc* sc = OutgoingSoftc(packet);
  if (next_hop.family != kAfInet) {
    puts(" ether_output: wrong sa family");
    return NetError::kAddressFamilyNotSupported;
  }
  const std::optional<MacAddress> destination = next_hop.address.IsMulticast()
                                                    ? ether_map_multicast(next_hop.address)
                                                    : arpresolve(packet, next_hop.address);
  if (!destination) return NetError::kNone;

  ether_prepend_header(packet, *destination, sc->mac, kEtherTypeIp);
  while (packet->len < kMinFrameSize) packet->data[packet->len++] = 0;
  ether_driver_output(sc, packet);
  return NetError::kNone;
}

void ether_loopback(mbuf* packet) {
  ether_softc* sc = OutgoingSoftc(packet);
  ether_prepend_header(packet, sc->mac, sc->mac, kEtherTypeIp);
  packet->flags |= kMbufLoopedBack;
  ether_driver_input(sc, packet);
}

void ether_input(mbuf* frame) {
  const uint16_t type = frame->len >= kEtherHeaderSize ? LoadBe16(frame->data + kTypeOffset) : 0;
  const TypeHandler* entry = type >= kLowestEtherType ? FindHandler(type) : nullptr;
  m_trim(frame, kEtherHeaderSize);
  if (entry != nullptr && entry->handler != nullptr) {
    entry->handler(frame);
  } else if (entry != nullptr && entry->handler_with_argument != nullptr) {
    entry->handler_with_argument(entry->argument, frame);
  } else {
    m_free_chain(frame);
  }
}

void ether_register_defaults() {
  AddHandler({kEtherTypeArp, arp_input, nullptr, nullptr});
  AddHandler({kEtherTypeIp, ip_input, nullptr, nullptr});
}

int ether_register_type(uint16_t type, void (*handler)(mbuf*), NetError* error) {
  NetLockGuard lock;
  return ReportNetError(AddHandler({type, handler, nullptr, nullptr}), error);
}

int ether_register_type_arg(uint16_t type, void (*handler)(void*, mbuf*), void* argument,
                            NetError* error) {
  NetLockGuard lock;
  return ReportNetError(AddHandler({type, nullptr, handler, argument}), error);
}

MacAddress ether_map_multicast(in_addr group) {
  constexpr uint32_t kMappedBits = 0x7FFFFF;
  MacAddress mac{0x01, 0x00};
  StoreBe32(&mac[2], 0x5E000000 | (group.s_addr & kMappedBits));
  return mac;
}

uint32_t ether_crc32(uint32_t crc, std::span<const uint8_t> data) {
  constexpr uint32_t kPolynomial = 0xEDB88320;
  for (const uint8_t byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) != 0 ? kPolynomial : 0);
  }
  return crc;
}

void ether_trace_frame(std::span<const uint8_t> frame) { Trace(frame, false); }
void ether_trace_datagram(std::span<const uint8_t> frame) { Trace(frame, true); }

}  // namespace zor
