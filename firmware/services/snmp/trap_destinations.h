#pragma once

#include <array>

#include "base/fixed_vector.h"
#include "net/udp.h"
#include "services/snmp/message.h"

namespace zor {

// The managers that traps are sent to, each from an endpoint of its own. The caller locks.
class SnmpTrapDestinations {
 public:
  // Returns false when the list is full or no endpoint can be bound to `source`.
  bool Add(const sockaddr& manager, in_addr source, const SnmpCommunity& community);
  // Removes the first one with that address. Returns whether there was one.
  bool Remove(in_addr address);
  void Clear();
  // They stay listed, but nothing is sent to them any more.
  void CloseEndpoints();

  // Sends `trap` to each in the order of their adding, with that one's community.
  void Send(snmp_pdu_t& trap);

 private:
  static constexpr size_t kCapacity = 10;

  struct Destination {
    udp_socket_t endpoint;
    bool open;
    sockaddr manager;
    SnmpCommunity community;
  };

  static void Close(Destination& destination);

  // The stack links open endpoints together, so a record never moves; only the order does.
  std::array<Destination, kCapacity> records_;
  FixedVector<Destination*, kCapacity> listed_;
  std::array<uint8_t, kSnmpMessageSize> buffer_;
};

}  // namespace zor
