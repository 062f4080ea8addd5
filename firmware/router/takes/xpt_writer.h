// The write-out: carries executed takes to the cards, the route table and the ports' tallies. Both
// controllers run it alike, but only the one in control sends packets. All under the router lock.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "router/dest_fifo.h"
#include "router/router_types.h"

namespace zor {

class CZORRouter;

// The register of an output's card that chooses among the output's three crosspoint legs.
struct RedundancyControl {
  uint8_t type;
  uint16_t index;
  uint16_t value;
};

class XptWriter {
 public:
  explicit XptWriter(CZORRouter& router) : router_(router) {}

  // Writes out everything that the reference's decide pulses have executed.
  void SendXptUpdatesDorn(TSwitchReference reference);

  // Tells the cards the number of the coming frame, for each reference whose count has moved.
  void BroadcastCounters();

  // The selector that `mode` asks of `output` with its current source. Returns false when the
  // configuration has no such path, and the register is to be left alone.
  bool GetRedundancyControl(TSrcDest output, uint16_t mode, RedundancyControl* control) const;

  // Puts the source and the mode of every output in the table on the cards at once, a batch at a
  // time, for a controller in control whose cards may show what another put on them or lack what
  // it executed while it did not drive them. An entry whose change waits to be written is left to
  // that write. Takes the router lock.
  void WriteOutTable();

  // Sends up to 42 crosspoints in one packet, leaving out those that no card can switch.
  void SendCrosspoints(std::span<const DestValue> crosspoints);

  // Stores and tallies a source that did not come through a take of its own, such as that of a
  // monitor destination which another one has stopped.
  void StoreAndTally(TSrcDest dest, TSrcDest source);
  // The same, untold. Returns whether the entry changed.
  bool Store(TSrcDest dest, TSrcDest source);

  // Ends the write-out of executed changes: stores them, clears their pending marks and tallies.
  void Commit(TLevelIdx level, std::span<const DestValue> changes);
  // Tallies only `dests`: the destinations of `changes`, in their order, or some of them.
  void Commit(TLevelIdx level, std::span<const DestValue> changes, std::span<const TSrcDest> dests);

 private:
  static constexpr uint8_t kUnknownSelector = 0;  // One that is sent always selects a leg.

  void WriteSources(TSwitchReference reference, bool in_control);
  bool WriteSomeModes(TSwitchReference reference, bool in_control);
  void WriteLocks(TSwitchReference reference);
  void WriteMonitors(TSwitchReference reference);
  bool MayChangeSelector(TSrcDest output, TSrcDest source) const;
  void CorrectSelectors();
  void UpdateSelector(TSrcDest output, uint16_t mode);
  void SendRegister(uint8_t frame, uint8_t type, uint16_t index, uint16_t value);

  CZORRouter& router_;
  std::array<std::optional<uint16_t>, SWITCHING_REFS> counters_sent_{};
  // What each output's selector is known to hold.
  std::array<uint8_t, MAX_DESTS> selectors_{};
  DestFifo selectors_to_check_;
};

}  // namespace zor
