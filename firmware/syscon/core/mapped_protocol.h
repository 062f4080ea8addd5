// A protocol with the per-port settings of the configuration: which destinations and levels the
// port may address and which it controls, the offsets between its numbers and the system's, its
// refresh and poll periods, and the router map when a router is at the other end.
//
// The configuration cycle writes the settings while the protocol is stopped.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/fixed_vector.h"
#include "base/function_ref.h"
#include "syscon/config/device_file_table.h"
#include "syscon/config/name_table.h"
#include "syscon/config/router_map.h"
#include "syscon/config/sc_config.h"
#include "syscon/core/protocol.h"

namespace zor {

// One crosspoint becomes at most one for each level. Lists of destinations leave `source` unset.
using TCrosspointList = FixedVector<TCrosspoint, kScLevels>;

struct TLevelCrosspoint {
  TSrcDest source;
  TSrcDest dest;
  int level;  // 1-based; 0 when unmapped.
};

enum class ENameTable : uint8_t { kSystem, kDisplay };

class CMappedProtocol : public CProtocol {
 public:
  // ---- What a concrete protocol adds for the configuration cycle. ----

  // Binds the protocol for a new configuration, and calls Init(manager). `port` is null when the
  // configuration names a port that is no stream.
  virtual void Bind(IStreamPortIO* port, CProtocolManager* manager) = 0;
  // Adds a panel or KPC device to those served; `entry` may be null. True when it is accepted.
  virtual bool BindDevice(const TDeviceFileEntry* /*entry*/, int /*id*/) { return false; }

  // ---- Settings. ----

  // Restores every default, then CProtocol::Init.
  void Init(CProtocolManager* manager);

  // `start` and `end` are 1-based; 0 leaves that side open.
  void SetDestRange(TSrcDest start, TSrcDest end, TLevel valid_levels);
  void SetControlling(bool controlling, TLevel levels);
  // Sets the level shift when the controlling levels are the valid levels, moved; else clears it.
  void ComputeLevelShift();
  // The system's number minus the wire's.
  void SetOffsets(int32_t source_offset, int32_t dest_offset);
  void SetDeviceId(int id) { settings_.device_id = id; }
  void SetUpdatesAsTakes(bool on) { settings_.updates_as_takes = on; }
  void SetPeriodicRefresh(bool on, uint32_t interval_ms);
  void SetPeriodicPoll(bool on, uint32_t interval_ms);
  void SetRefreshOnConnection(bool on) { settings_.refresh_on_connection = on; }
  void SetReportsDeviceStatus(bool on) { settings_.reports_device_status = on; }
  void SetNoSourceAllowed(bool on) { settings_.no_source_allowed = on; }
  // For the link to a router whose destinations the system is to learn again: it asks the router
  // what they carry as it starts, and heeds the answers.
  void SetLearnsView(bool on) { settings_.learns_view = on; }
  virtual void SetRouterMap(const CRouterMap* map) { settings_.router_map = map; }

  // 0-based and inclusive. The end may lie beyond the last destination.
  TSrcDest GetWindowStart() const { return settings_.window_start; }
  TSrcDest GetWindowEnd() const { return settings_.window_end; }
  virtual TLevel GetValidLevels() const { return settings_.valid_levels; }
  // -1 unless a router device is attached.
  int GetDeviceId() const { return settings_.device_id; }
  TPeriod GetPeriodicRefresh() const { return settings_.refresh; }
  TPeriod GetPeriodicPoll() const { return settings_.poll; }
  bool RefreshesOnConnection() const { return settings_.refresh_on_connection; }
  bool ReportsDeviceStatus() const { return settings_.reports_device_status; }
  // Whether kNoSource may appear on the wire.
  bool IsNoSourceAllowed() const { return settings_.no_source_allowed; }
  const CRouterMap* GetRouterMap() const { return settings_.router_map; }
  bool LearnsView() const { return settings_.learns_view; }

  // Set when a lock request goes out, to tell the answer from the answer to a query.
  void SetLockReplyAwaited(bool on) { settings_.lock_reply_awaited = on; }
  bool IsLockReplyAwaited() const { return settings_.lock_reply_awaited; }

  // The next destination of a round-robin refresh: from 0 at first, then round the window.
  TSrcDest NextRefreshDest();

  bool IsValidDestLevel(TSrcDest dest, int level) const override;
  bool IsValidDest(TSrcDest dest) const override;
  bool IsControlledLevel(TSrcDest dest, int level) const override;
  bool IsControlling(TSrcDest /*dest*/) const override { return settings_.controlling; }
  bool IsUpdateAsTakeLevel(TSrcDest dest, int level) const override;
  bool IsUpdateAsTakeDest(TSrcDest dest) const override;

  // ---- Translation. ----

  // Offsets never wrap: kInvalidSrcDest stays kInvalidSrcDest, and is the result of whatever leaves
  // the range.
  TSrcDest MapDestIn(TSrcDest dest) const override;
  TSrcDest MapDestOut(TSrcDest dest) const override;
  TSrcDest MapSourceIn(TSrcDest source) const override;
  TSrcDest MapSourceOut(TSrcDest source) const override;

  // Through the router map, level by level, leaving out what it does not map; without one, by the
  // offsets. Levels that give the first entry's numbers join it. A monitor output's source is a
  // destination, and is mapped as one.
  virtual TCrosspointList MapXptToPhysical(TSrcDest source, TSrcDest dest, TLevel levels) const;
  virtual TCrosspointList MapDestToPhysical(TSrcDest dest, TLevel levels) const;
  virtual TCrosspointList MapXptToLogical(TSrcDest input, TSrcDest output, TLevel levels) const;
  virtual TCrosspointList MapDestToLogical(TSrcDest output, TLevel levels) const;

  // What a router's report of `input` on `output` says of each logical destination and level that
  // the output carries on `levels`, those that share it included: the source that the input
  // stands for on that level, or kInvalidSrcDest when it stands for none. Without a router map,
  // MapXptToLogical's.
  void ForEachReportedLevel(TSrcDest input, TSrcDest output, TLevel levels,
                            FunctionRef<void(TCrosspoint)> each) const;
  // Each logical destination and level on `output`, those that share it included; the source is
  // kInvalidSrcDest.
  void ForEachLogicalDest(TSrcDest output, TLevel levels,
                          FunctionRef<void(TCrosspoint)> each) const;

  // One 0-based level, and no regard for monitors. What the router map does not know, the first
  // gives as kInvalidSrcDest, but the second passes through by the offsets: use MapXptToLogical
  // where an unmapped report must be dropped.
  TLevelCrosspoint LogicalToPhysical(TSrcDest source, TSrcDest dest, int level) const;
  TLevelCrosspoint PhysicalToLogical(TSrcDest input, TSrcDest output, int level) const;

  bool IsMonitorOutput(TSrcDest dest) const;

  // Adds `crosspoint` to `list`, in the first entry when their numbers are equal.
  static void AddCrosspoint(TCrosspointList& list, TCrosspoint crosspoint);

  // ---- Names, by the wire's 0-based numbers. False when the entry has no name. ----

  // `name` must hold more than kMaxNameLength characters.
  bool GetName(ENameKind kind, ENameTable table, TSrcDest number, std::span<char> name) const;
  bool SetName(ENameKind kind, ENameTable table, TSrcDest number, std::string_view name);

 protected:
  using CProtocol::CProtocol;
  ~CMappedProtocol() = default;

 private:
  struct Settings {
    int device_id = -1;
    bool controlling = false;
    TLevel controlling_levels = 0;
    TSrcDest window_start = 0;
    TSrcDest window_end = kScDests - 1;
    TLevel valid_levels = kScAllLevels;
    int32_t source_offset = 0;
    int32_t dest_offset = 0;
    bool updates_as_takes = false;
    TPeriod refresh = {};
    TSrcDest refresh_cursor = 0;
    TPeriod poll = {};
    bool refresh_on_connection = false;
    bool reports_device_status = false;
    bool no_source_allowed = false;
    const CRouterMap* router_map = nullptr;
    bool lock_reply_awaited = false;
    bool learns_view = false;
  };

  CNameTable& NameTable(ENameTable table) const;
  int NameIndex(ENameKind kind, TSrcDest number) const;

  Settings settings_;
};

}  // namespace zor
