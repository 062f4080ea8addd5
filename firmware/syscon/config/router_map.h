// How one router carries the system: for every logical source and destination on every logical
// level, the router's physical input or output and level, and the way back.
//
// Written by the configuration cycle while the protocols are stopped, and only read afterwards.
// Arguments out of range are ignored, or answered with "none".
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "base/function_ref.h"
#include "base/sha256.h"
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
  // an input or output wins, and the others are found when asked for (below).
  void SetSourceMapping(int source, int level, int input, TLevel physical_levels);
  void SetDestMapping(int dest, int level, int output, TLevel physical_levels);

  // kInvalidSrcDest when unmapped.
  TSrcDest GetPhysicalSource(int source, int level) const;
  TSrcDest GetPhysicalDest(int dest, int level) const;
  // The physical level plus one; 0 when unmapped.
  int GetPhysicalDestLevel(int dest, int level) const;

  std::optional<Logical> FindLogicalSource(int input, int physical_level) const;
  std::optional<Logical> FindLogicalDest(int output, int physical_level) const;

  // What an input or output stands for on one logical level: the first mapping, when it is on that
  // level, or else the lowest-numbered of the others that share the input or output.
  std::optional<TSrcDest> FindLogicalSource(int input, int physical_level, int level) const;
  std::optional<TSrcDest> FindLogicalDest(int output, int physical_level, int level) const;
  // Each logical destination and level that `output` carries on that physical level: the first
  // mapping, and then the others that share the output, by number and level.
  void ForEachLogicalDest(int output, int physical_level, FunctionRef<void(Logical)> each) const;

  // The logical destinations that feed the router's monitors, one of each kind for each level;
  // kInvalidSrcDest when there is none. An output monitor shows a destination instead of a source.
  void SetMonitorInput(int level, TSrcDest dest);
  void SetMonitorOutput(int level, TSrcDest dest);
  TSrcDest GetMonitorInput(int level) const;
  TSrcDest GetMonitorOutput(int level) const;
  bool IsMonitorOutput(int dest) const;

  // The lowest level in `levels`, or -1.
  static int LowestLevel(TLevel levels);

  // Differs between two maps that differ in any mapping or monitor.
  Sha256Digest Digest() const;

 private:
  template <typename T>
  using PerLevel = std::array<T, kScLevels>;

  struct ReverseEntry {
    // The first claim wins; a later one marks the entry shared.
    void Claim(int logical_number, int logical_level);
    std::optional<Logical> Get() const;

    uint8_t level_plus_one;  // 0 while free.
    bool shared;
    TSrcDest number;
  };

  // The first mapping in `entry`, when it is on `level`; else, when the entry is shared, the lowest
  // of `count` numbers that `is_on`.
  static std::optional<TSrcDest> FindOnLevel(const ReverseEntry& entry, int level, int count,
                                             FunctionRef<bool(int)> is_on);
  // Whether the mapping of a source or destination on `level` is to `physical` on that physical
  // level.
  bool SourceIsOn(int source, int level, int input, int physical_level) const;
  bool DestIsOn(int dest, int level, int output, int physical_level) const;

  std::array<PerLevel<TSrcDest>, kScSources> inputs_;
  std::array<PerLevel<uint8_t>, kScSources> input_levels_;  // The physical level plus one.
  std::array<PerLevel<TSrcDest>, kScDests> outputs_;
  std::array<PerLevel<uint8_t>, kScDests> output_levels_;
  std::array<PerLevel<ReverseEntry>, kScSources> source_of_input_;
  std::array<PerLevel<ReverseEntry>, kScDests> dest_of_output_;
  PerLevel<TSrcDest> monitor_inputs_;
  PerLevel<TSrcDest> monitor_outputs_;
};

}  // namespace zor
