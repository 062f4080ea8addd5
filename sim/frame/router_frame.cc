/*
 * Puts the backplane in the rack and connects the controllers to it, by card links and by
 * Ethernet. FitRouterFrame makes the backplane first, because the links, the slot callback and the
 * commands all keep references to it. The controllers must be in the rack by then, since the links
 * are made by going through them. Afterwards the commands act on the same backplane, and a changed
 * slot in the first frame reaches the switches through the callback.
 */
#include "sim/frame/router_frame.h"

#include <climits>
#include <string>

#include "sim/board/ethernet_switches.h"
#include "sim/core/error.h"
#include "sim/frame/backplane.h"
#include "sim/frame/card_link.h"

namespace zor::sim {
namespace {

// The backplane knows which numbers it has.
int Number(Arguments& arguments) { return arguments.Integer(0, INT_MAX); }

// For commands that change a card in place. An empty slot is an error that names the slot, so
// callers need no null check.
Card& FittedCard(Backplane& backplane, int slot) {
  Card* card = backplane.CardIn(slot);
  if (card == nullptr) throw Error("slot " + std::to_string(slot) + " is empty");
  return *card;
}

void AddCardCommands(CommandTable& commands, Backplane& backplane) {
  commands.Add("pull SLOT", "takes a card out (1 to 72; add 100 in the second frame)",
               [&](Arguments& arguments) {
                 backplane.Pull(Number(arguments));
                 return "";
               });
  commands.Add("fit SLOT", "puts a blank card in", [&](Arguments& arguments) {
    backplane.Fit(Number(arguments));
    return "";
  });
  commands.Add("card SLOT sound|silent|slow|babbling", "sets how a card answers on the card link",
               [&](Arguments& arguments) {
                 Card& card = FittedCard(backplane, Number(arguments));
                 // The position of the word becomes the enum value, so this list must keep the
                 // order of Card::Health.
                 card.health = static_cast<Card::Health>(
                     arguments.Choice({"sound", "silent", "slow", "babbling"}));
                 return "";
               });
  commands.Add("temperature SLOT DEGREES", "sets what a card's sensors read",
               [&](Arguments& arguments) {
                 Card& card = FittedCard(backplane, Number(arguments));
                 // Limits the reading to what fits in one byte, 0 to 255.
                 card.temperature = arguments.Integer(0, UINT8_MAX);
                 return "";
               });
}

void AddSignalCommands(CommandTable& commands, Backplane& backplane) {
  commands.Add("trace OUTPUT", "follows the signal through the cards: \"input N\" or \"dark\"",
               [&](Arguments& arguments) {
                 // Trace gives no number when no input reaches the output, which is reported as
                 // "dark".
                 const auto input = backplane.Trace(Number(arguments));
                 return input ? "input " + std::to_string(*input) : "dark";
               });
  commands.Add("signal INPUT none|270|1485|2970", "sets the video at an input, in Mb/s",
               [&](Arguments& arguments) {
                 // Runs parallel to the words of the Choice below: "1485" is choice 2, and
                 // kRates[2] is 1485. A new rate has to go in at the same place in both.
                 constexpr int kRates[] = {0, 270, 1485, 2970};
                 const int input = Number(arguments);
                 const size_t rate = arguments.Choice({"none", "270", "1485", "2970"});
                 backplane.SetInputRate(input, kRates[rate]);
                 return "";
               });

  // The three port commands differ only in the Backplane method that they call. The command copies
  // that pointer, because the parameter is gone by the time that the command runs.
  const auto add_port_command = [&](const std::string& name, const char* help,
                                    void (Backplane::*action)(int, int)) {
    commands.Add(name + " XPT PORT", help, [&backplane, action](Arguments& arguments) {
      // Read in a statement of its own: C++ does not fix the order in which the arguments of a
      // call are evaluated, so two reads in one call could swap crosspoint and port. "break 3 7"
      // must call Break(3, 7).
      const int crosspoint = Number(arguments);
      (backplane.*action)(crosspoint, Number(arguments));
      return "";
    });
  };
  add_port_command("break", "makes a crosspoint's output port dark", &Backplane::Break);
  add_port_command("stick", "makes the port ignore takes", &Backplane::Stick);
  add_port_command("mend", "repairs the port", &Backplane::Mend);
}

void FitCardLinks(Rack& rack, Backplane& backplane) {
  const auto& controllers = rack.controllers();
  // The first controller drives its link from its port D1 and the second from its D2, while the
  // other controller listens on its own port of the same name. The index 1 - i picks that other
  // one, so this holds for at most two controllers. Links are added in the order of the
  // controllers, which lets others look them up by controller index.
  for (size_t i = 0; i < controllers.size(); ++i) {
    const std::string link = "D" + std::to_string(i + 1);
    SerialPort* listener = controllers.size() > 1 ? &controllers[1 - i]->serial(link) : nullptr;
    rack.devices().Add<CardLink>(rack.scheduler(), backplane, controllers[i]->serial(link),
                                 listener, Random(rack.options().seed, link));
  }
}

// The first frame's cards also hang on the switch chips of both controllers.
void FitEthernetLinks(Rack& rack, Backplane& backplane) {
  // Runs for a slot's change, and tells the switches of each controller. An empty slot arrives as
  // a null card and is passed on as no MAC address.
  backplane.on_slot_changed = [&rack](int frame, int address, const Card* card) {
    if (frame != 0) return;
    for (const auto& controller : rack.controllers()) {
      controller->device<EthernetSwitches>().SetCardLink(
          address, card != nullptr ? std::optional(card->mac()) : std::nullopt);
    }
  };
  // The callback is set before this, so that what is announced here reaches the switches too.
  backplane.AnnounceCards();
}

}  // namespace

void FitRouterFrame(Rack& rack) {
  Backplane& backplane = rack.devices().Add<Backplane>(FrameCount(rack.options().frame));
  FitCardLinks(rack, backplane);
  FitEthernetLinks(rack, backplane);
  AddSignalCommands(rack.commands(), backplane);
  AddCardCommands(rack.commands(), backplane);
}

}  // namespace zor::sim
