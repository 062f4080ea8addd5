// The BOOTP messages of the DHCP client (RFC 2131, with the options of RFC 2132).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/byte_writer.h"
#include "base/bytes.h"
#include "net/address.h"

namespace zor {

inline constexpr uint16_t kDhcpServerPort = 67;
inline constexpr uint16_t kDhcpClientPort = 68;
// What the client sends is always this long.
inline constexpr size_t kBootpMessageSize = 300;

enum class DhcpType : uint8_t { kDiscover = 1, kOffer = 2, kRequest = 3, kAck = 5, kNak = 6 };

enum class DhcpOption : uint8_t {
  kPad = 0,
  kNetmask = 1,
  kBroadcast = 28,
  kRequestedAddress = 50,
  kMessageType = 53,
  kServerId = 54,
  kRenewalTime = 58,
  kRebindingTime = 59,
  kEnd = 255,
};

// Writes a client's message into `buffer`, which it clears first.
class DhcpRequestWriter {
 public:
  DhcpRequestWriter(MutableByteSpan buffer, uint32_t transaction, uint16_t seconds,
                    const MacAddress& client);

  // An option that does not fit is left out.
  void Add(DhcpOption code, ByteSpan value);
  void Add(DhcpOption code, in_addr value);
  void Add(DhcpType type);
  void Finish();

 private:
  ByteWriter writer_;
};

// A server's message, as a view of the bytes received.
struct DhcpReply {
  // Nothing unless `message` is DHCP for an Ethernet client and has a message type.
  static std::optional<DhcpReply> Parse(ByteSpan message);

  // The first option of that code, if it has four bytes.
  std::optional<uint32_t> Number(DhcpOption code) const;
  std::optional<in_addr> Address(DhcpOption code) const;

  DhcpType type{};
  in_addr assigned;
  in_addr relay_agent;
  MacAddress client{};
  ByteSpan options;
};

}  // namespace zor
