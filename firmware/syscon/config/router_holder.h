// The pool of router maps that a configuration fills. It holds exactly one, which the local
// router normally takes. Only the configuration cycle calls the holder.
#pragma once

#include <string_view>

#include "base/linked_list.h"
#include "syscon/config/router_io_parser.h"
#include "syscon/config/router_map.h"

namespace zor {

class CRouterHolder;

// The frame controller's own router.
inline constexpr int kLocalRouter = 0;

// A router's number and its map.
class CRouterConfig : public ListNode<> {
 public:
  // Reads "router%02x.zeld" from `directory`. False when it is missing or has a syntax error.
  bool Load(CRouterHolder& holder, std::string_view directory, int number);
  void Reset() { map_.Reset(); }

  int number() const { return number_; }
  const CRouterMap& map() const { return map_; }

  // As in CRouterMap.
  void SetMonitorInput(int level, TSrcDest dest) { map_.SetMonitorInput(level, dest); }
  void SetMonitorOutput(int level, TSrcDest dest) { map_.SetMonitorOutput(level, dest); }
  TSrcDest GetMonitorInput(int level) const { return map_.GetMonitorInput(level); }
  TSrcDest GetMonitorOutput(int level) const { return map_.GetMonitorOutput(level); }
  bool IsMonitorOutput(int dest) const { return map_.IsMonitorOutput(dest); }

 private:
  CRouterMap map_;
  int number_;
};

class CRouterHolder {
 public:
  CRouterHolder();

  // Fills the pool; later calls do nothing.
  void Init();

  // A free configuration, or null. Follow with Commit after a good load, else with Free.
  CRouterConfig* Allocate() { return free_.RemoveHead(); }
  void Free(CRouterConfig* config) { free_.AddTail(config); }
  void Commit(CRouterConfig* config) { used_.AddTail(config); }

  // The committed configuration of that router, or null.
  CRouterConfig* Find(int number);
  void ReleaseAll();

  CRouterIoParser& parser() { return parser_; }

 private:
  bool initialised_ = false;
  CRouterConfig config_;
  CRouterIoParser parser_;
  CLinkedList<CRouterConfig> free_;
  CLinkedList<CRouterConfig> used_;
};

}  // namespace zor
