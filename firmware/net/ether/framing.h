// Ethernet II framing: adds and strips the header, and hands received frames to their protocol.
#pragma once

#include <cstdint>
#include <span>

#include "net/address.h"
#include "net/error.h"
#include "net/mbuf.h"

namespace zor {

inline constexpr int kEtherHeaderSize = 14;
inline constexpr uint16_t kEtherTypeIp = 0x0800;
inline constexpr uint16_t kEtherTypeArp = 0x0806;

// Puts the header in front of the packet's data.
void ether_prepend_header(mbuf* packet, const MacAddress& destination, const MacAddress& source,
                          uint16_t type);

// Sends an IP datagram on its `mh_if`. The packet stays with the caller only on an error.
NetError ether_output(mbuf* packet, const sockaddr& next_hop);

// Feeds an IP datagram to the input queue of its own `mh_if`.
void ether_loopback(mbuf* packet);

// Dispatches a received frame by its type. Needs the stack lock.
void ether_input(mbuf* frame);

// Registers ARP and IP.
void ether_register_defaults();

// Has frames of `type` handed to `handler`, which owns them. There is room for four types.
// Returns 0, or -1 with kNoSpace or kFileExists.
int ether_register_type(uint16_t type, void (*handler)(mbuf*), NetError* error);
int ether_register_type_arg(uint16_t type, void (*handler)(void*, mbuf*), void* argument,
                            NetError* error);

MacAddress ether_map_multicast(in_addr group);

// The reflected CRC-32 continued from `crc`, without a final inversion.
uint32_t ether_crc32(uint32_t crc, std::span<const uint8_t> data);

// Print a frame's addresses and type; the second adds an IP datagram's addresses and protocol.
// ARP frames are left out.
void ether_trace_frame(std::span<const uint8_t> frame);
void ether_trace_datagram(std::span<const uint8_t> frame);

}  // namespace zor
