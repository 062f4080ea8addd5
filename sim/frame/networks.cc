/*
 * Adds the Ethernet segments to a rack, and two commands that disturb them while the simulation
 * runs. Both commands pick the segment from their first argument and then read the rest in the
 * order of the help text. One changes the faults of a whole segment; the other cuts or mends a
 * segment or a single controller's port on it.
 */
#include "sim/frame/networks.h"

#include "sim/core/error.h"
#include "sim/frame/ethernet_segment.h"

namespace zor::sim {
namespace {

constexpr double kLongestDelayMs = 60'000;

EthernetSegment& ChooseSegment(Rack& rack, Arguments& arguments) {
  return rack.device<EthernetSegment>(arguments.Integer(0, kEthernetSegments - 1));
}

// Changes one fault and keeps the other two: it edits a copy of the segment's present faults and
// sets them all again. An amount of 0 takes that fault away.
std::string Impair(Rack& rack, Arguments& arguments) {
  // In the order of the words given to Choice, whose result is compared with these values.
  enum Fault { kLoss, kReorder, kDelay };
  EthernetSegment& segment = ChooseSegment(rack, arguments);
  EthernetFaults faults = segment.faults();
  const size_t fault = arguments.Choice({"loss", "reorder", "delay"});
  if (fault == kDelay) {
    faults.delay = std::chrono::round<Time>(arguments.Real(0, kLongestDelayMs) * 1.0ms);
  } else {
    (fault == kLoss ? faults.loss : faults.reorder) = arguments.Real(0, 100) / 100;
  }
  segment.SetFaults(faults);
  return "";
}

std::string SwitchLink(Rack& rack, Arguments& arguments) {
  EthernetSegment& segment = ChooseSegment(rack, arguments);
  const bool up = arguments.Choice({"down", "up"}) == 1;
  // Without a controller the command works the whole segment; with one, only that controller's
  // port.
  if (arguments.empty()) {
    segment.SetUp(up);
    return "";
  }
  EthernetPort* const port = segment.FindPort(rack.ChooseController(arguments).name());
  if (port == nullptr) throw Error("that controller is not on this network");
  port->SetLinkUp(up);
  return "";
}

}  // namespace

void FitNetworks(Rack& rack) {
  for (int unit = 0; unit < kEthernetSegments; ++unit) {
    // The unit is part of the name given to Random, so the segments do not share one random
    // sequence, and the same seed repeats a run.
    rack.devices().Add<EthernetSegment>(
        rack.scheduler(), Random(rack.options().seed, "ethernet " + std::to_string(unit)));
  }
  // The commands keep a reference to the rack, which must outlive them.
  rack.commands().Add("net UNIT loss|reorder|delay AMOUNT",
                      "lose or reorder a percentage of a network's frames, or delay them (ms)",
                      [&rack](Arguments& arguments) { return Impair(rack, arguments); });
  rack.commands().Add("ethernet UNIT up|down [top|bottom]",
                      "mend or cut a network, or one controller's cable to it",
                      [&rack](Arguments& arguments) { return SwitchLink(rack, arguments); });
}

}  // namespace zor::sim
