/*
 * Builds the text of a configuration for one or two frames in a string stream. FrameConfigFile
 * derives the input and output counts, writes the general settings, and leaves the ZOR(1) object
 * open while the three helpers append the cards, the monitoring destinations and the routes; it
 * then closes the object. The counts go to the helpers as arguments, so the sections agree on how
 * the outputs are numbered.
 */
#include "sim/frame/frame_config_file.h"

#include <sstream>

#include "sim/frame/backplane.h"

namespace zor::sim {
namespace {

constexpr int kOutputCards = kFrameSignals / kCardSignals;

void WriteCards(std::ostream& file, int frames) {
  file << "  object KnownCards() {\n";
  for (int frame = 1; frame <= frames; ++frame) {
    file << "    object SubFrame(" << frame << ") {\n"
         << "      SubFrameAddress = " << frame - 1 << "\n";
    // A single frame has two crosspoint cards, the main and the redundant one that its routes name
    // as 1 and 2. Otherwise each frame has one card for each leg.
    for (int card = 1; card <= (frames == 1 ? 2 : kLegs); ++card) {
      file << "      object XptCard(" << card << ") { Inputs = " << kFrameSignals
           << " Outputs = " << kFrameSignals << " }\n";
    }
    // The cards of the second frame are double-density ones.
    for (int card = 1; card <= kOutputCards; ++card) {
      file << "      object OutputCard(" << card << ") { Outputs = " << frame * kCardSignals
           << " }\n";
    }
    file << "    }\n";
  }
  file << "  }\n";
}

// Monitoring destinations are numbered straight after the outputs, in pairs: with outputs = N, row
// 1 gets N + 1 for the output monitor and N + 2 for the input monitor. OutputSize has to include
// them for that reason.
void WriteMonitors(std::ostream& file, int outputs) {
  file << "  object KnownMonitoringDests() {\n";
  for (int row = 1; row <= Backplane::kMonitorDests / 2; ++row) {
    file << "    object OutputMonitor(" << row << ") { monDst = " << outputs + 2 * row - 1 << " }\n"
         << "    object InputMonitor(" << row << ") { monDst = " << outputs + 2 * row << " }\n";
  }
  file << "  }\n";
}

void WriteRoutes(std::ostream& file, int frames, int outputs) {
  file << "  # Main crosspoint, redundant crosspoint, and the port of each. routeEI is for\n"
       << "  # sources in the other frame than the destination.\n"
       << "  object KnownRouteMap() {\n";
  for (int output = 0; output < outputs; ++output) {
    // Ports repeat in each block of kFrameSignals outputs and count from 1, so outputs 0 and
    // kFrameSignals both have port 1.
    const int port = output % kFrameSignals + 1;
    file << "    object DST(" << output + 1 << ") { ";
    if (frames == 1) {
      // Output 0 gives "1,2,1,1": either crosspoint card can feed it, through the same port.
      file << "route = \"1,2," << port << ',' << port << "\" }\n";
      continue;
    }
    // The main crosspoint is the one in the output's own frame, and routeEI names the card of the
    // same leg in the other frame. Cards of the second frame are numbered after the kLegs cards of
    // the first. The zeros stand where a single frame has its redundant crosspoint and port.
    const int in_first_frame = Backplane::MainLeg(output) + 1;
    const int in_second_frame = in_first_frame + kLegs;
    const bool first = output < kFrameSignals;
    file << "route = \"" << (first ? in_first_frame : in_second_frame) << ",0," << port << ",0\" "
         << "routeEI = \"" << (first ? in_second_frame : in_first_frame) << ",0," << port
         << ",0\" }\n";
  }
  file << "  }\n";
}

}  // namespace

std::string FrameConfigFile(int frames) {
  const int inputs = frames * kFrameSignals;
  // Two frames have more outputs than inputs: one block of kFrameSignals for each leg.
  const int outputs = frames == 1 ? kFrameSignals : kLegs * kFrameSignals;
  std::ostringstream file;
  file << "object ConfigSettings() {\n"
       << "  systemName = \"ZOR " << inputs << " x " << outputs << "\"\n"
       << "}\n"
       << "object ZOR(1) {\n"
       << "  object RouterConfig() {\n"
       << "    InputSize = " << inputs << "\n"
       << "    OutputSize = " << outputs + Backplane::kMonitorDests << "\n"
       << "    subFrameCount = " << frames << "\n"
       << "    redundantControl = 1\n"
       << "    redundantXpts = " << (frames == 1 ? 2 : 0) << "\n"
       << "    monitorCard = 1\n"
       << "    monitorCardType = \"ZOR4MON\"\n"
       << "  }\n";
  WriteCards(file, frames);
  WriteMonitors(file, outputs);
  WriteRoutes(file, frames, outputs);
  file << "}\n";
  return file.str();
}

}  // namespace zor::sim
