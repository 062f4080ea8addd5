/*
 * Builds the text files that a system controller finds on a new card, as pairs of file name and
 * contents. One text is constant; the others are generated from a single RouterSize, chosen by the
 * kind of frame, so that the router map and both name tables agree on how many sources and
 * destinations there are.
 */
#include "sim/host/sc_card_files.h"

#include <sstream>
#include <string>
#include <string_view>

namespace zor::sim {
namespace {

struct RouterSize {
  int inputs;
  int outputs;
};

// Inputs come first, then outputs. The full frame has more outputs than inputs, so the order
// matters.
constexpr RouterSize kSingleFrame = {576, 576};
constexpr RouterSize kFullFrame = {1152, 1728};

constexpr std::string_view kSystemFile = R"(# The system controller. See docs/configuration.md.

object ConfigSettings() {
  configName = "Factory"
  systemMode = bridge
}

# Brimal is also served on TCP port 25, whatever this file says.
object KnownPorts() {
  object Port(1) { Interface = TCP  TcpPort = 4000  Protocol = BRIMAL }
  object Port(2) { Interface = TCP  TcpPort = 4001  Protocol = BRIMAL }
  object Port(3) { Interface = TCP  TcpPort = 4002  Protocol = BRIMAL }
  object Port(4) { Interface = TCP  TcpPort = 4003  Protocol = BRIMAL }
}

object KnownSalvos() {
  # Sources 11 to 14 to destinations 1 to 4.
  object Salvo(1) {
    object SalvoXpt(1) { salvoXptDest = 1  salvoXptSrc = 11  salvoXptLevels = V }
    object SalvoXpt(2) { salvoXptDest = 2  salvoXptSrc = 12  salvoXptLevels = V }
    object SalvoXpt(3) { salvoXptDest = 3  salvoXptSrc = 13  salvoXptLevels = V }
    object SalvoXpt(4) { salvoXptDest = 4  salvoXptSrc = 14  salvoXptLevels = V }
  }
}
)";

// Maps Dst n to output n and Src n to input n, counting from 1. For the full frame the lists end
// at Dst(1728) and Src(1152).
std::string RouterFile(RouterSize size) {
  std::ostringstream file;
  file << "# The frame's own router: level V, one to one. Its level A is no signal, but the\n"
          "# redundancy mode of an output: leave it unmapped.\n\n"
          "object KnownDestOutputs() {\n";
  for (int n = 1; n <= size.outputs; ++n) {
    file << "  object Dst(" << n << ") { object LevelOutput(1) { OutputNumber = " << n << " } }\n";
  }
  file << "}\n\nobject KnownSourceInputs() {\n";
  for (int n = 1; n <= size.inputs; ++n) {
    file << "  object Src(" << n << ") { object LevelInput(1) { InputNumber = " << n << " } }\n";
  }
  file << "}\n";
  return file.str();
}

// The number follows the prefix directly, so a space between them has to be part of the prefix:
// "SRC " gives "SRC 1", while "S" gives "S1".
std::string NameFile(RouterSize size, std::string_view source, std::string_view dest,
                     std::string_view level) {
  std::ostringstream file;
  file << "#####\n\nobject KnownLevels() {\n  numLevels = 1\n"
       << "  object Level(1) { lN = \"" << level << "\" }\n}\n\n"
       << "object KnownSources() {\n  numSources = " << size.inputs << "\n";
  for (int n = 1; n <= size.inputs; ++n) {
    file << "  object Src(" << n << ") { sN = \"" << source << n << "\" }\n";
  }
  file << "}\n\nobject KnownDestinations() {\n  numDestinations = " << size.outputs << "\n";
  for (int n = 1; n <= size.outputs; ++n) {
    file << "  object Dst(" << n << ") { dN = \"" << dest << n << "\" }\n";
  }
  file << "}\n";
  return file.str();
}

}  // namespace

CardFiles SystemControllerFiles(FrameKind frame) {
  // A kind other than kFull gets the single frame's size.
  const RouterSize size = frame == FrameKind::kFull ? kFullFrame : kSingleFrame;
  return {
      {"system00.zeld", std::string(kSystemFile)},
      {"router00.zeld", RouterFile(size)},
      {"sysnames.zeld", NameFile(size, "SRC ", "DST ", "Video")},
      {"disnames.zeld", NameFile(size, "S", "D", "V")},
  };
}

}  // namespace zor::sim
