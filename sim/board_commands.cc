/*
 * Turns console commands into changes of the simulated board. AddBoardCommands registers each
 * usage text with one of the Set functions, which reads its words from left to right, finds the
 * device and stores the new state there.
 */
#include "sim/board_commands.h"

#include "sim/board/board_inputs.h"
#include "sim/board/ethernet_switches.h"
#include "sim/board/fpga.h"
#include "sim/frame/video_references.h"

namespace zor::sim {
namespace {

void SetReference(Rack& rack, Arguments& arguments) {
  // The references are numbered from 1 for the user and from 0 in the array.
  const int input = arguments.Integer(1, 2) - 1;
  const std::string word = arguments.Word();
  std::optional<int> standard;
  if (word == "pal") {
    standard = VideoReferences::kPal;
  } else if (word == "ntsc") {
    standard = VideoReferences::kNtsc;
  } else if (word != "none") {
    // Any other word must be a standard's code; wrapping it in Arguments again lets Integer parse
    // it and apply the range. For "none" the optional stays empty.
    standard = Arguments({word}).Integer(0, VideoReferences::kLastStandard);
  }
  rack.device<VideoReferences>().inputs[input] = standard;
}

void SetButton(Rack& rack, Arguments& arguments) {
  // The order must match the words in the Choice below, which returns a position: "name" is 2,
  // hence kNameButton.
  constexpr BoardInputs::Input kButtons[] = {BoardInputs::kResetButton, BoardInputs::kControlButton,
                                             BoardInputs::kNameButton, BoardInputs::kAddressButton};
  const BoardInputs::Input button = kButtons[arguments.Choice({"reset", "control", "name", "ip"})];
  const bool pressed = arguments.Choice({"release", "press"}) == 1;
  // The controller comes last because its optional word does. Each word is read in a statement of
  // its own, which fixes the order: "button ip press top" yields 3, then 1, then the top
  // controller.
  rack.ChooseController(arguments).device<BoardInputs>().Set(button, pressed);
}

void SetJumper(Rack& rack, Arguments& arguments) {
  const bool fitted = arguments.Choice({"off", "on"}) == 1;
  rack.ChooseController(arguments).device<BoardInputs>().Set(BoardInputs::kClearJumper, fitted);
}

void SetStrap(Rack& rack, Arguments& arguments) {
  const bool router = arguments.Choice({"slave", "router"}) == 1;
  const bool on = arguments.Choice({"off", "on"}) == 1;
  Fpga& fpga = rack.ChooseController(arguments).device<Fpga>();
  (router ? fpga.router_enabled : fpga.slave_mode) = on;
}

void SetSocket(Rack& rack, Arguments& arguments) {
  const bool front = arguments.Choice({"rear", "front"}) == 1;
  // The cast relies on the words standing in the order of Phy::Link: "100" is at position 2, which
  // is k100.
  const auto link = static_cast<Phy::Link>(arguments.Choice({"down", "10", "100", "1000"}));
  auto& switches = rack.ChooseController(arguments).device<EthernetSwitches>();
  (front ? switches.front_phy : switches.rear_phy).set_link(link);
}

}  // namespace

void AddBoardCommands(Rack& rack) {
  // The stored command refers to the rack and copies the function pointer, so it stays usable
  // after this function returns.
  const auto add = [&rack](const char* usage, const char* help, void (*act)(Rack&, Arguments&)) {
    rack.commands().Add(usage, help, [&rack, act](Arguments& arguments) {
      act(rack, arguments);
      return "";
    });
  };
  add("reference 1|2 pal|ntsc|none|CODE", "feed a reference input; standards have codes 0 to 31",
      SetReference);
  add("button reset|control|name|ip press|release [top|bottom]",
      "work a front-panel button; reset and control must be held for 2 s", SetButton);
  add("jumper on|off [top|bottom]", "fit the jumper that clears all settings at start-up",
      SetJumper);
  add("strap slave|router on|off [top|bottom]", "set a DIP switch, which is read at start-up",
      SetStrap);
  add("socket rear|front down|10|100|1000 [top|bottom]",
      "set the link that a network socket's PHY reports", SetSocket);
}

}  // namespace zor::sim
