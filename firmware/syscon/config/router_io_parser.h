// Reads a router's I/O map file into a CRouterMap. Entries with a number out of range are ignored.
#pragma once

#include <array>
#include <string_view>

#include "syscon/config/router_map.h"
#include "zeld/semantics.h"

namespace zor {

class CRouterIoParser final : public Semantics {
 public:
  // For each level, the destination that feeds its monitor, or kInvalidSrcDest.
  using Monitors = std::array<TSrcDest, kScLevels>;

  // Resets the map and reads the file. False when it cannot be opened or has a syntax error.
  bool Init(std::string_view directory, std::string_view file_name, CRouterMap* RouteMap);

  // Of the file that was read last.
  const Monitors& output_monitors() const { return output_monitors_; }
  const Monitors& input_monitors() const { return input_monitors_; }

 private:
  // The destination side of the file, or the source side.
  struct Side {
    int number;  // The logical destination or source; within KnownAudioOffsets, the offset.
    int level;
    int audio_offset;
  };

  void ObjectBegin() override;
  void ObjectEnd() override;
  void DataItem(const char* key, const char* op, const char* value) override;

  void BeginLevel(Side& side, int level);
  void EndLevel(const Side& side, void (CRouterMap::*set)(int, int, int, TLevel));
  void AcceptAudioOffsets();
  void SetMonitor(Monitors& monitors, int level) const;

  CRouterMap* map_ = nullptr;
  Side outputs_{};
  Side inputs_{};
  int physical_ = 0;  // -1 until given.
  TLevel levels_ = 0;
  TLevel audio_levels_ = 0;
  Monitors output_monitors_{};
  Monitors input_monitors_{};
};

}  // namespace zor
