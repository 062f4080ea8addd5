// Static routes, for destinations on no attached subnet. The first slot that matches wins, however
// long its prefix; the default route comes last. Each operation takes the stack lock.
#pragma once

#include <array>
#include <cstdint>

#include "net/address.h"

namespace zor {

struct ifnet;

inline constexpr int MAX_ROUTE_NUMBER = 30;

// A route as it is stored.
struct nvcfg_route_t {
  static constexpr int kStoredSize = 12;

  in_addr destination;
  in_addr netmask;
  in_addr gateway;
};

struct rtentry {
  in_addr destination;
  in_addr netmask;
  in_addr gateway;          // 0 for a route straight out of the interface
  ifnet* rt_ifp = nullptr;  // null in a free slot
};

// A lookup and its answer, which the caller may keep.
struct route {
  const rtentry* ro_rt = nullptr;
  in_addr destination;
};

enum class RouteResult { kOk = 1, kRefused = 2, kNoRoute = 3, kMulticast = 4, kTableFull = 5 };

class Routemgr {
 public:
  static constexpr int S_AF_MAX = MAX_ROUTE_NUMBER;
  static constexpr int kFirstFreeSlot = 31;

  // Builds the table on first use.
  static Routemgr& Instance();

  // Sets the default route, unless `gateway` is 0, and restores the stored routes.
  void Init_routes(in_addr gateway);
  void Restore();

  // Finds the entry for `ro->destination`. A live entry that `ro` already holds is kept.
  RouteResult Lookup(route* ro);

  // A route through a gateway on an attached subnet. Without a mask the destination's class has it.
  RouteResult Add(in_addr gateway, in_addr destination, in_addr netmask, int slot);

  // A route straight out of an interface, in the first free slot.
  RouteResult Add(ifnet* i, in_addr destination, in_addr netmask);

  RouteResult Set_default_gateway(in_addr gateway);
  void Clear_default_gateway();

  void Delete(int entry);
  void Delete(const rtentry* rt);  // as found by `Lookup`
  void Delete_gateway(in_addr gateway);
  void Replace_gateway(in_addr old_gateway, in_addr new_gateway);

  bool Is_empty_slot(int slot) const;
  int First_free_slot() const;  // -1 when the table is full

  // The address of the interface that reaches `destination`, or 0.
  in_addr Source_address(in_addr destination);

  void Show() const;

 private:
  Routemgr();

  // The first free slot; reports a full table and returns null.
  rtentry* TakeFreeSlot();

  std::array<rtentry, S_AF_MAX> slots_{};
  rtentry default_route_{};
};

// The IP layer's default gateway. Setting it also sets the default route.
RouteResult ip_set_default_gateway(in_addr gateway);
in_addr ip_get_default_gateway();

}  // namespace zor
