#include "tests/faults/fault_run.h"

#include <algorithm>
#include <map>

#include "tests/faults/upsets.h"

namespace zor::test {
namespace {

using std::to_string;

constexpr Time kStep = 20ms;
constexpr int kMostUpsets = 5;
constexpr Time kLongestUpset = 60s;
constexpr int kRoundsPerLevelCheck = 4;

// Longer than it takes to notice a card, and than a re-take waits for its frame.
constexpr Time kQuietTime = 4s;
// TCP backs off to a minute, and a serial port needs as long to tally a full frame.
constexpr Time kLongestWaitForQuiet = 5min;
// The stack keeps the socket of a silent peer for ten minutes.
constexpr Time kLongestWaitForLevels = 12min;

std::string Shown(const std::map<int, int>& tallies, int output) {
  return tallies.contains(output) ? to_string(tallies.at(output)) : "nothing";
}

}  // namespace

void FaultRun::Run(Time duration) {
  const sim::RackOptions& options = station_.options();
  station_.Log("seed " + to_string(options.seed) + ": " +
               (options.frame == sim::FrameKind::kFull ? "full" : "single") + " frame, " +
               (options.slave ? "slave" : "master") + " mode");
  AwaitQuiet();
  // A new full frame has outputs that were never routed.
  station_.clients.front().Send(".MV1-" + to_string(station_.ledger.outputs()) + ",1");
  AwaitQuiet();
  CheckAndSettle();
  first_levels_ = ReadTopLevels();
  station_.Log("levels: " + Describe(first_levels_));

  for (int round = 1; station_.rig.now() < duration; ++round) {
    station_.Log("round " + to_string(round));
    PlayRound();
    if (round % kRoundsPerLevelCheck == 0) CheckLevels();
  }
  CheckLevels();
  station_.Log("passed");
}

void FaultRun::PlayRound() {
  operators_.Start(station_.PickTime(20ms, 200ms));
  Pass(2s);
  PinLocks();
  if (station_.random.Chance(0.1)) {
    if (const std::optional<std::string> refusal = UploadConfiguration(station_)) {
      throw Failure("a frame configuration could not be uploaded: " + *refusal);
    }
  }
  PlayUpsets();
  Pass(station_.PickTime(10ms, 40s));
  operators_.Stop();
  AwaitQuiet();
  RetakeWhatIsInDoubt();
  CheckAndSettle();

  // Every port must still work.
  for (Client& client : station_.clients) operators_.TakeOwn(client);
  AwaitQuiet();
  CheckAndSettle();
}

// The locks were laid and lifted in the midst of takes, which go on.
void FaultRun::PinLocks() {
  operators_.HoldLocks();
  Pass(2s);
  const Client& witness = station_.clients.front();
  for (int output = 1; output <= Operators::kHeldLocks; ++output) {
    if (Shown(witness.locks(), output) != "255") continue;
    station_.ledger[output].locked_on = ToldSource(witness, output, "is locked");
  }
}

void FaultRun::PlayUpsets() {
  std::multimap<Time, Repair> repairs;
  int to_begin = station_.Pick(1, kMostUpsets);
  Time next_begin = station_.rig.now();
  while (to_begin > 0 || !repairs.empty()) {
    if (to_begin > 0 && (repairs.empty() || next_begin < repairs.begin()->first)) {
      Pass(next_begin - station_.rig.now());
      const Time end = station_.rig.now() + station_.PickTime(50ms, kLongestUpset);
      repairs.emplace(end, BeginUpset(station_));
      next_begin = station_.rig.now() + station_.PickTime(10ms, kLongestUpset / 2);
      --to_begin;
    } else {
      Pass(repairs.begin()->first - station_.rig.now());
      repairs.extract(repairs.begin()).mapped()();
    }
    Watch();
  }
}

// What docs/redundancy.md tells an operator to do after a fault of the peer link.
void FaultRun::RetakeWhatIsInDoubt() {
  Ledger& ledger = station_.ledger;
  Client& client = station_.clients.front();
  bool any = false;
  for (int output = 1; output <= ledger.outputs(); ++output) {
    if (!ledger[output].in_doubt || ledger[output].locked_on) continue;
    const int source = ToldSource(client, output, "is in doubt");
    if (output <= kLockable) operators_.Lock(client, output, false);
    operators_.Take(client, output, source);
    any = true;
  }
  if (any) AwaitQuiet();
}

void FaultRun::Pass(Time duration) {
  for (const Time end = station_.rig.now() + duration; station_.rig.now() < end;) {
    station_.rig.RunFor(std::min(kStep, end - station_.rig.now()));
    Watch();
  }
}

void FaultRun::Watch() {
  Ledger& ledger = station_.ledger;
  for (Client& client : station_.clients) client.Poll();
  station_.ReadConsoles();
  station_.FollowStarts();

  for (const auto& controller : station_.rig.rack().controllers()) {
    if (controller->starts() > station_.starts(*controller)) {
      constexpr size_t kShown = 4000;
      const std::string& text = station_.rig.console(controller->position()).text();
      throw Failure("the " + controller->name() + " controller restarted; its console ends:\n" +
                    text.substr(text.size() - std::min(text.size(), kShown)));
    }
    if (!station_.IsRunning(*controller)) {
      ledger.NoteStarting(station_.IsRunning(station_.PeerOf(*controller)));
    }
  }

  for (const RouterDesk::Switch& sent : std::exchange(station_.desk.switches(), {})) {
    if (sent.dest > ledger.outputs() || ledger.Allows(sent.dest, sent.source)) continue;
    Fail(sent.dest, "was switched to " + to_string(sent.source));
  }
  for (int output = 1; output <= Operators::kHeldLocks; ++output) {
    const std::optional<int> shown = station_.desk.Trace(output);
    if (shown && !ledger.Allows(output, *shown)) Fail(output, "shows " + to_string(*shown));
  }
}

void FaultRun::AwaitQuiet() {
  const Time end = station_.rig.now() + kLongestWaitForQuiet;
  for (;;) {
    const Time since = station_.rig.now();
    for (Client& client : station_.clients) client.Ping();
    Pass(kQuietTime);
    const std::string stirring = WhatStirs(since);
    if (stirring.empty()) return;
    if (station_.rig.now() > end) throw Failure("the rack does not fall quiet: " + stirring);
  }
}

std::string FaultRun::WhatStirs(Time since) {
  const bool top_drives = station_.desk.IsDriving(Position::kTop);
  if (top_drives == station_.desk.IsDriving(Position::kBottom)) {
    return top_drives ? "both controllers drive the cards" : "neither controller drives the cards";
  }
  if (station_.desk.last_set_up() > since) return "cards are being set up";
  // Until both run the same configuration, and the standby has realigned, their tallies may differ.
  for (const auto& controller : station_.rig.rack().controllers()) {
    if (station_.IsReconfiguring(*controller)) {
      return "the " + controller->name() + " controller is activating a configuration";
    }
  }
  for (const Client& client : station_.clients) {
    if (!station_.IsRunning(client.controller())) {
      return station_.DescribeStart(client.controller());
    }
    if (!client.ping_answered()) return client.name() + " does not answer";
    if (client.last_tally() > since) return client.name() + " is being sent tallies";
  }
  return "";
}

void FaultRun::CheckAndSettle() {
  for (int output = 1; output <= station_.ledger.outputs(); ++output) {
    station_.ledger.Settle(output, CheckOutput(output));
  }
}

int FaultRun::CheckOutput(int output) {
  const std::optional<int> shown = station_.desk.Trace(output);
  if (!shown) Fail(output, "is dark");
  const std::string shows = "shows " + to_string(*shown);
  if (!station_.ledger.Allows(output, *shown)) Fail(output, shows);
  if (station_.ledger.Due(output).value_or(*shown) != *shown) {
    Fail(output, shows + ": its last take was lost");
  }

  const bool locked = station_.ledger[output].locked_on.has_value();
  const std::string lock = locked ? "255" : Shown(station_.clients.front().locks(), output);
  for (const Client& client : station_.clients) {
    const std::string but = ", but " + client.name() + " was told ";
    const std::string source = Shown(client.sources(), output);
    if (source != to_string(*shown)) Fail(output, shows + but + source);
    if (output <= kLockable && Shown(client.locks(), output) != lock) {
      Fail(output, "has lock " + lock + but + Shown(client.locks(), output));
    }
  }
  return *shown;
}

int FaultRun::ToldSource(const Client& client, int output, const std::string& why) {
  const auto told = client.sources().find(output);
  if (told == client.sources().end()) {
    Fail(output, why + ", but " + client.name() + " has been told nothing of it");
  }
  return told->second;
}

void FaultRun::CheckLevels() {
  const Time end = station_.rig.now() + kLongestWaitForLevels;
  for (Levels levels; (levels = ReadTopLevels()) != first_levels_; Pass(2s)) {
    if (station_.rig.now() > end) {
      throw Failure("the top controller's pools did not return to their first levels in " +
                    to_string(kLongestWaitForLevels / 1min) + " minutes: they are at " +
                    Describe(levels) + ", and were at " + Describe(first_levels_));
    }
  }
}

Levels FaultRun::ReadTopLevels() {
  std::optional<Levels> levels = ReadLevels(station_.rig);
  if (!levels) {
    throw Failure("the top controller did not run the thread that reads its pools, and " +
                  station_.DescribeStart(station_.rig.top()));
  }
  return *std::move(levels);
}

void FaultRun::Fail(int output, const std::string& what) {
  const std::optional<int> locked_on = station_.ledger[output].locked_on;
  throw Failure("at " + to_string(station_.rig.now() / 1.0s) + ", output " + to_string(output) +
                (locked_on ? ", locked on " + to_string(*locked_on) + ", " : " ") + what +
                station_.ledger.History(output));
}

}  // namespace zor::test
