// The table of interfaces, and the questions that the protocols ask about their addresses. An
// interface without an address matches no address and no subnet.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "net/address.h"
#include "net/ether/softc.h"

namespace zor {

// IANA interface types.
enum class InterfaceType : uint8_t { kEthernet = 6, kFastEthernet = 62, kGigabitEthernet = 117 };

struct ifnet {
  ether_softc* if_softc;  // null in an empty slot
  uint16_t index;
  uint16_t flags;
  struct {
    ifnet* owner;  // set once IP runs on the interface
  } address_record;
  InterfaceType type;
  uint32_t mtu;

  bool HoldsInSubnet(in_addr address) const;
  bool IsSubnetBroadcast(in_addr address) const;
};

// Changes need the stack lock. The table is fixed after start-up.
class Ifmgr {
 public:
  static constexpr int S_MAX_IF = 4;

  static Ifmgr& Instance();

  void Init(int max_interfaces);
  void Init_add_if(int if_number, ether_softc* sc);
  void Init_add_primary_if(int if_number, ether_softc* sc);

  // Starts IP on every interface that has an address.
  void In_init();

  // For the network thread: process all received frames; the 500 ms work.
  void Poll_input();
  void Slowtimo();

  // The slots up to the highest one attached. Some may be empty.
  std::span<ifnet> interfaces() { return std::span(slots_).first(count_); }

  // Null when there is no such slot, or no Ethernet interface in it.
  ifnet* Get_if(int index);
  ether_softc* Get_ethif_softc(int index);
  ether_softc* Get_primary_softc() { return Get_ethif_softc(primary_); }
  static bool Is_ethif(const ifnet* i);

  // The interface with this address, or null.
  ifnet* Lookup_addr(in_addr address);
  ether_softc* Lookup_softc_by_addr(in_addr address);

  // The interface that reaches `destination` directly, the primary one by preference, or null.
  ifnet* Lookup_net(in_addr destination);

  // The first interface whose subnet holds `gateway`, or null.
  ifnet* Lookup_gateway_if(in_addr gateway);

  // The interface with this hardware address, or null.
  ifnet* Lookup_hwaddr(const MacAddress& mac);

  // The first interface that is not the primary one, or null.
  ifnet* Get_secondary_if();

  // 255.255.255.255, or the broadcast address of an attached subnet.
  bool Is_broadcast(in_addr address);

  // The broadcast or the network address of an interface's class network, or of its subnet.
  bool Is_class_broadcast(in_addr address);
  bool Is_net_broadcast(in_addr address);

  bool Has_unconfigured_if();

  // "eth0" and so on; a null interface has the number -1.
  static std::array<char, 16> Name(const ifnet* i);

 private:
  // The first Ethernet interface that `matches`, or null.
  template <typename Predicate>
  ifnet* Find(Predicate matches);

  std::array<ifnet, S_MAX_IF> slots_{};
  int primary_ = 0;
  int count_ = 1;
  int s_total = 0;
};

}  // namespace zor
