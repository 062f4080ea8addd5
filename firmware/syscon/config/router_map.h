// How one router carries the system: for every logical source and destination on every logical
// level, the router's physical input or output and level, and the way back.
//
// Written by the configuration cycle while the protocols are stopped, and only read afterwards.
// Arguments out of range are ignored, or answered with "none".
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "syscon/types.h"

namespace zor {

class CRouterMap {
 public:
  // What a physical input or output on a physical level stands for.
  struct Logical {
    TSrcDest number;
    int level;
  };

  // Unmaps everything. Needed before any other use.
  void Reset();

  // The physical level is the lowest in `physical_levels`. On the way back, the first mapping of
  // an input or output wins.
  void SetSourceMapping(int source, int level, int input, TLevel physical_levels);
  void SetDestMapping(int dest, int level, int output, TLevel physical_levels);

  // kInvalidSrcDest when unmapped.
  TSrcDest GetPhysicalSource(int source, int level) const;
  TSrcDest GetPhysicalDest(int dest, int level) const;
  // The physical level plus one; 0 when unmapped.
  int GetPhysicalDestLevel(int dest, int level) const;

  std::optional<Logical> FindLogicalSource(int input, int physical_level) const;
  std::optional<Logical> FindLogicalDest(int output, int physical_level) const;

  // The logical destinations that feed the router's monitors, one of each kind for each level;
  // kInvalidSrcDest when there is none. An output monitor shows a destination instead of a source.
  void SetMonitorInput(int level, TSrcDest dest);
  void SetMonitorOutput(int level, TSrcDest dest);
  TSrcDest GetMonitorInput(int level) const;
  TSrcDest GetMonitorOutput(int level) const;
  bool IsMonitorOutput(int dest) const;

  // The lowest level in `levels`, or -1.
  static int LowestLevel(TLevel levels);

 private:
  template <typename T>
  using PerLevel = std::array<T, kScLevels>;

  struct ReverseEntry {
    void ClaimIfFree(int logical_number, int logical_level);
    std::optional<Logical> Get() const;

    uint8_t level_plus_one;  // 0 while free.
    TSrcDest number;
  };

  std::array<PerLevel<TSrcDest>, kScSources> inputs_;
  std::array<PerLevel<TSrcDest>, kScDests> outputs_;
  std::array<PerLevel<uint8_t>, kScDests> output_levels_;
  std::array<PerLevel<ReverseEntry>, kScSources> source_of_input_;
  std::array<PerLevel<ReverseEntry>, kScDests> dest_of_output_;
  PerLevel<TSrcDest> monitor_inputs_;
  PerLevel<TSrcDest> monitor_outputs_;
};

}  // namespace zor
