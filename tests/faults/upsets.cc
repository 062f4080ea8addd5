#include "tests/faults/upsets.h"

#include <array>
#include <string>

#include "tests/support/ftp_user.h"

namespace zor::test {
namespace {

using std::to_string;

// A refusal is no harm: the card that was to fail may be out, for instance.
void Control(Station& station, const std::string& command) {
  station.Log(command + " " + station.rig.Control(command));
}

Repair Commands(Station& station, const std::string& begin, const std::string& end) {
  Control(station, begin);
  return [&station, end] { Control(station, end); };
}

template <typename... Words>
std::string OneOf(Station& station, Words... words) {
  return std::array{words...}[station.random.Below(sizeof...(words))];
}

Repair LosePower(Station& station) {
  sim::Controller& controller = station.PickController();
  station.Log("power off " + controller.name());
  station.PowerOff(controller);
  return [&station, &controller] {
    station.Log("power on " + controller.name());
    station.PowerOn(controller);
  };
}

Repair PressControlButton(Station& station) {
  const std::string name = station.PickController().name();
  return Commands(station, "button control press " + name, "button control release " + name);
}

// Half of the time a crosspoint card, or the card of the busiest outputs.
std::string PickSlot(Station& station) {
  const bool full = station.options().frame == sim::FrameKind::kFull;
  int slot = station.Pick(1, sim::Backplane::kSlots);
  if (station.random.Chance(0.5)) slot = station.random.Chance(0.3) ? 1 : station.Pick(65, 68);
  if (!full && (slot == 69 || slot == 70)) slot = 71;  // Those two are empty.
  if (full && station.random.Chance(0.5)) slot += sim::Backplane::kSecondFrame;
  return to_string(slot);
}

Repair PullCard(Station& station) {
  const std::string slot = PickSlot(station);
  return Commands(station, "pull " + slot, "fit " + slot);
}

Repair SpoilCard(Station& station) {
  const std::string card = "card " + PickSlot(station) + " ";
  return Commands(station, card + OneOf(station, "silent", "slow", "babbling"), card + "sound");
}

Repair BreakPath(Station& station) {
  std::string port = to_string(station.Pick(1, 2));
  port += " " + to_string(station.Pick(1, kLockable));
  return Commands(station, "break " + port, "mend " + port);
}

Repair SpoilNetwork(Station& station, const std::string& unit) {
  if (station.random.Chance(0.5)) {
    const std::string name = station.PickController().name();
    return Commands(station, "ethernet " + unit + " down " + name,
                    "ethernet " + unit + " up " + name);
  }
  const std::string fault = "net " + unit + " " + OneOf(station, "loss ", "reorder ", "delay ");
  return Commands(station, fault + to_string(station.Pick(1, 50)), fault + "0");
}

// Requests may wait behind the upset, to be executed after later ones, and for `after` once it is
// repaired; those of one connection keep their order, unless it is a `reload`.
Repair HoldUp(Station& station, Repair repair, Time after = kShortHoldUp, bool reload = false) {
  station.ledger.BeginHoldUp(station.rig.now(), reload);
  return [&station, repair = std::move(repair), after, reload] {
    repair();
    station.ledger.EndHoldUp(station.rig.now(), after, reload);
  };
}

// TCP backs its resends off to a minute, and its window probes too.
constexpr Time kTcpHoldUp = 75s;

Repair SpoilOperatorNetwork(Station& station) {
  return HoldUp(station, SpoilNetwork(station, "0"), kTcpHoldUp);
}

Repair SpoilPeerLinkBy(Station& station, Repair spoil) {
  station.ledger.BeginPeerLinkFault();
  return HoldUp(station, [&station, repair = std::move(spoil)] {
    repair();
    station.peer_link_repaired_at = station.rig.now();
    // For what is still on the wire, and for a take that arrived more than five frames after its
    // frame, which waits up to a cycle, a second, for its frame count to come round again.
    station.rig.RunFor(1100ms);
    station.ledger.EndPeerLinkFault();
  });
}

Repair SpoilPeerLink(Station& station) {
  return SpoilPeerLinkBy(station, SpoilNetwork(station, "1"));
}

// Long enough for both controllers to take control.
Repair CutPeerLink(Station& station) {
  if (station.random.Chance(0.5)) {
    return SpoilPeerLinkBy(station, Commands(station, "net 1 loss 100", "net 1 loss 0"));
  }
  const std::string name = station.PickController().name();
  return SpoilPeerLinkBy(station,
                         Commands(station, "ethernet 1 down " + name, "ethernet 1 up " + name));
}

Repair StallClient(Station& station) {
  Client& client = station.PickClient();
  station.Log(client.name() + " stalls");
  client.Stall(station.Pick(0, 2000));
  return HoldUp(
      station,
      [&station, &client] {
        station.Log(client.name() + " reads again");
        client.Resume();
      },
      kTcpHoldUp);
}

// The fragment would be a take that nobody asked for, if the next connection's line completed it.
Repair DropClient(Station& station) {
  Client& client = station.PickClient();
  station.Log(client.name() + " hangs up");
  client.Drop(".SV20,7", station.random.Chance(0.5));
  return [&client] { client.CloseDropped(); };
}

// Until the controller's console shows that it loads the file; then the station holds the
// requests up until the standby has realigned.
Repair Reload(Station& station) {
  Client& client = station.PickClient();
  station.Log(client.name() + " asks for a reload");
  client.Send(".#12");
  return HoldUp(
      station, [] {}, kShortHoldUp, true);
}

// As often as it is listed.
constexpr Repair (*kUpsets[])(Station&) = {LosePower,
                                           LosePower,
                                           PressControlButton,
                                           PullCard,
                                           PullCard,
                                           SpoilCard,
                                           BreakPath,
                                           SpoilPeerLink,
                                           CutPeerLink,
                                           SpoilOperatorNetwork,
                                           SpoilOperatorNetwork,
                                           StallClient,
                                           StallClient,
                                           DropClient,
                                           DropClient,
                                           Reload,
                                           Reload};

}  // namespace

Upset BeginUpset(Station& station) {
  const auto begin = kUpsets[station.random.Below(std::size(kUpsets))];
  // The arbiter of a standby that hears no status takes control at its second check, 6.2 to
  // 12.4 s later (docs/redundancy.md).
  return {begin(station), begin == CutPeerLink ? 10s : 50ms};
}

std::optional<std::string> UploadConfiguration(Station& station) {
  const bool mixed = station.random.Chance(0.5);
  station.Log(mixed ? "upload: two references" : "upload: one reference");
  const std::string file = FrameConfig(station.options().frame, mixed);
  for (const auto& controller : station.rig.rack().controllers()) {
    const bool top = controller->position() == Position::kTop;
    FtpUser ftp(station.rig, station.desk.workstation(), top ? kTopAddress : kBottomAddress);
    std::string step = "STOR FrameConfig.zeld";
    bool done = ftp.Store("FrameConfig.zeld", file).starts_with("226");
    if (done) {
      step = "SITE reconfigure";
      done = ftp.Command(step).starts_with("2");
    }
    if (!done) {
      return "the " + controller->name() + " controller's FTP server answered " + step + " with " +
             (ftp.last_reply().empty() ? "nothing" : ftp.last_reply());
    }
  }
  return std::nullopt;
}

}  // namespace zor::test
