#include "tests/faults/upsets.h"

#include <algorithm>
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

Repair PowerOff(Station& station, sim::Controller& controller) {
  const bool fail_over = station.Term(controller).has_value();
  station.Log("power off " + controller.name());
  station.PowerOff(controller);
  if (fail_over) station.NoteSetUp("a fail-over");
  return [&station, &controller] {
    station.Log("power on " + controller.name());
    station.PowerOn(controller);
  };
}

Repair LosePower(Station& station) { return PowerOff(station, station.PickController()); }

Repair PressControlButton(Station& station) {
  const std::string name = station.PickController().name();
  station.NoteSetUp("the button");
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

// Until a while after it is repaired, the cards need not show what was told.
Repair TroubleCards(Station& station, const std::string& begin, const std::string& end) {
  station.BeginCardTrouble();
  Repair repair = Commands(station, begin, end);
  return [&station, repair = std::move(repair)] {
    repair();
    station.EndCardTrouble();
  };
}

Repair PullCard(Station& station) {
  const std::string slot = PickSlot(station);
  return TroubleCards(station, "pull " + slot, "fit " + slot);
}

Repair SpoilCard(Station& station) {
  const std::string card = "card " + PickSlot(station) + " ";
  return TroubleCards(station, card + OneOf(station, "silent", "slow", "babbling"), card + "sound");
}

Repair BreakPath(Station& station) {
  std::string port = to_string(station.Pick(1, 2));
  port += " " + to_string(station.Pick(1, kLockable));
  return TroubleCards(station, "break " + port, "mend " + port);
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

Repair SpoilOperatorNetwork(Station& station) {
  return HoldUp(station, SpoilNetwork(station, "0"), kTcpHoldUp);
}

Repair SpoilPeerLinkBy(Station& station, Repair spoil) {
  station.ledger.BeginPeerLinkFault();
  ++station.peer_link_faults;
  return HoldUp(station, [&station, repair = std::move(spoil)] {
    repair();
    --station.peer_link_faults;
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
Repair ReloadBy(Station& station, Client& client) {
  station.Log(client.name() + " asks for a reload");
  client.Send(".#12");
  return HoldUp(
      station, [] {}, kShortHoldUp, true);
}

Repair Reload(Station& station) { return ReloadBy(station, station.PickClient()); }

// The cut of the peer link, at times with what makes the cards hardest to set up again after it:
// half of the time one controller dies while both are in control, or within 10 s of the repair,
// for 30 to 120 s; three times in ten a reload lands its activation some 5 s after the repair, in
// the first pass of the set-up.
Upset CutPeerLinkHard(Station& station, Time length) {
  Repair cut = CutPeerLink(station);
  const int dice = station.Pick(1, 10);
  if (dice <= 3) {
    // An activation comes about 17 s after the request.
    const Time before = station.Pick(10'000, 12'500) * 1ms;
    station.Later(length - before, [&station] {
      station.Count("a reload during a split");
      Repair reloaded = ReloadBy(station, station.PickClient());
      station.Later(station.Pick(1'000, 20'000) * 1ms, std::move(reloaded));
    });
  } else if (dice <= 8) {
    sim::Controller& controller = station.PickController();
    const Time off = station.Pick(30'000, 120'000) * 1ms;
    const auto power_off = [&station, &controller, off] {
      if (!controller.powered()) return;
      const bool split = station.Term(station.rig.top()) && station.Term(station.rig.bottom());
      station.Count(split ? "a peer lost during a split" : "a peer lost after a split");
      station.Later(off, PowerOff(station, controller));
    };
    const Time at = station.random.Chance(0.5) ? length - station.Pick(0, 3'000) * 1ms
                                               : length + station.Pick(0, 10'000) * 1ms;
    station.Later(at, power_off);
  }
  return {[&station, cut = std::move(cut)] {
            cut();
            station.NoteSetUp("the repair of a split");
          },
          length, length};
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
  // 12.4 s later (docs/redundancy.md); a reload during the split needs 12.5 s more.
  if (begin == CutPeerLink) return CutPeerLinkHard(station, station.PickTime(15s, 60s));
  return {begin(station), 50ms};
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

namespace zor::test {

std::optional<std::string> UploadRouterMap(Station& station) {
  station.map_band = 1 - station.map_band;
  station.map_changed = true;
  const Station::Band left_out = station.UnmappedBand(station.map_band);
  station.Count("an upload of router00.zeld");
  station.Log("it leaves out inputs " + to_string(left_out.first) + " to " +
              to_string(left_out.last));
  const std::string file = station.RouterMap(station.map_band);
  for (const auto& controller : station.rig.rack().controllers()) {
    const bool top = controller->position() == Position::kTop;
    FtpUser ftp(station.rig, station.desk.workstation(), top ? kTopAddress : kBottomAddress);
    if (!ftp.Store("router00.zeld", file).starts_with("226")) {
      return "the " + controller->name() + " controller's FTP server answered STOR router00.zeld" +
             " with " + (ftp.last_reply().empty() ? "nothing" : ftp.last_reply());
    }
  }
  // Each system controller reads its files again when it is asked to reload.
  for (const auto& controller : station.rig.rack().controllers()) {
    const auto client = std::ranges::find_if(station.clients, [&](const Client& c) {
      return c.on_system_controller() && &c.controller() == controller.get();
    });
    if (client == station.clients.end()) continue;
    Repair reloaded = ReloadBy(station, *client);
    station.Later(station.Pick(1'000, 20'000) * 1ms, std::move(reloaded));
  }
  return std::nullopt;
}

}  // namespace zor::test
