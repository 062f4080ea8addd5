/*
 * Plays rounds of faults against a simulated rack and throws Failure at the first breach that it
 * finds. Run settles the rack and takes its first pool levels, then repeats PlayRound, in which
 * operators send takes while upsets begin and are repaired. Time passes through Pass, whose Watch
 * polls the clients and holds what the cards do to the ledger as it happens. The full comparison
 * of cards, ledger and clients in CheckAndSettle needs a rack that AwaitQuiet has found quiet,
 * since until then clients and cards may rightly differ.
 */
#include "tests/faults/fault_run.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "tests/faults/upsets.h"

namespace zor::test {
namespace {

using std::to_string;

constexpr Time kStep = 20ms;
constexpr int kMostUpsets = 5;
constexpr Time kLongestUpset = 60s;
constexpr int kRoundsPerLevelCheck = 4;
// In master mode, so many rounds upload a router00.zeld whose map differs.
constexpr double kMapUploadShare = 0.15;

// Longer than it takes to notice a card, and than a re-take waits for its frame.
constexpr Time kQuietTime = 4s;
// TCP backs off to a minute, and a serial port needs as long to tally a full frame.
constexpr Time kLongestWaitForQuiet = 5min;
// The stack keeps the socket of a silent peer for ten minutes.
constexpr Time kLongestWaitForLevels = 12min;
// After the peer link is repaired, the standby takes over the table of the controller in control,
// every level of every destination, and tells its ports, within this (docs/redundancy.md).
constexpr Time kHealingTime = 15s;

// The checks compare values as text through this, so a destination that was never told gives
// "nothing", which equals no number and fails like a wrong value.
std::string Shown(const std::map<int, int>& tallies, int output) {
  return tallies.contains(output) ? to_string(tallies.at(output)) : "nothing";
}

std::string DescribeMonitorSource(int source) {
  if (source == kNoSource) return to_string(source) + " (no source)";
  return source == kStopped ? to_string(source) + " (stopped)" : to_string(source);
}

std::string DescribePath(sim::Backplane::Path path) {
  using Path = sim::Backplane::Path;
  return path == Path::kMain ? "main" : path == Path::kRedundant ? "redundant" : "third";
}

}  // namespace

FaultRun::FaultRun(uint64_t seed) : station_(seed) {
  for (Client& client : station_.clients) {
    client.told_source = [this](const Client& told, int dest, int value, bool tally) {
      air_.NoteTold(told, dest, value, tally);
    };
  }
}

void FaultRun::Run(Time duration) {
  const sim::RackOptions& options = station_.options();
  station_.Log("seed " + to_string(options.seed) + ": " +
               (options.frame == sim::FrameKind::kFull ? "full" : "single") + " frame, " +
               (options.slave ? "slave" : "master") + " mode");
  // Quiet means too that the first client's ping was answered, so it has a connection for the take
  // below, whose result is not looked at.
  AwaitQuiet();
  // A new full frame has outputs that were never routed.
  station_.clients.front().Send(".MV1-" + to_string(station_.ledger.outputs()) + ",1");
  AwaitQuiet();
  CheckAndSettle();
  first_levels_ = ReadTopLevels();
  // Until the first configuration is active and the cards have been set up, an output may be
  // dark; from now on what is told must reach the cards.
  air_.Begin();
  station_.set_up_begins = [this](const std::string& kind) { operators_.DuringSetUp(kind); };
  station_.Log("levels: " + Describe(first_levels_));

  try {
    // The duration is tested only between rounds, so a round begun just before it is still played
    // to its end.
    for (int round = 1; station_.rig.now() < duration; ++round) {
      station_.Log("round " + to_string(round));
      PlayRound();
      if (round % kRoundsPerLevelCheck == 0) CheckLevels();
    }
  } catch (const Failure&) {
    // The counts are wanted in the log of a failed run too, and nothing after the loop runs once a
    // Failure is thrown.
    LogCounts();
    throw;
  }
  // Rounds 4, 8 and so on have been checked; this covers the rounds since, such as 5 and 6 of a
  // run of six.
  CheckLevels();
  LogCounts();
  station_.Log("passed");
}

void FaultRun::LogCounts() {
  station_.Log(station_.DescribeSplits());
  station_.Log(operators_.DescribeCorrections());
  station_.Log(operators_.DescribeSetUps());
  station_.Log(station_.DescribeCounts());
  station_.Log(air_.Describe());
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
  if (!station_.options().slave && station_.random.Chance(kMapUploadShare)) {
    if (const std::optional<std::string> refusal = UploadRouterMap(station_)) {
      throw Failure("a router map could not be uploaded: " + *refusal);
    }
  }
  PlayUpsets();
  Pass(station_.PickTime(10ms, 40s));
  // The operators stop first, as their takes would go on causing tallies and the rack would not
  // fall quiet.
  operators_.Stop();
  AwaitQuiet();
  CheckAndSettle();

  // Every port must still work.
  for (Client& client : station_.clients) operators_.TakeOwn(client);
  AwaitQuiet();
  CheckAndSettle();
}

// The locks were laid and lifted in the midst of takes, which go on.
void FaultRun::PinLocks() {
  // The 2 s after this let the answers arrive, since what the first client has been told by then
  // decides which outputs are pinned.
  operators_.HoldLocks();
  Pass(2s);
  const Client& witness = station_.clients.front();
  for (int output = 1; output <= Operators::kHeldLocks; ++output) {
    if (Shown(witness.locks(), output) != to_string(kLocked)) continue;
    station_.ledger[output].locked_on = ToldSource(witness, output, "is locked");
  }
}

void FaultRun::PlayUpsets() {
  std::multimap<Time, Repair> repairs;
  int to_begin = station_.Pick(1, kMostUpsets);
  Time next_begin = station_.rig.now();
  while (to_begin > 0 || !repairs.empty()) {
    // Takes whichever comes first, the next beginning or the earliest repair. With repairs due at
    // 50 s and 30 s and a beginning at 45 s, the repair at 30 s goes first, then the beginning,
    // then the repair at 50 s, so upsets may overlap. The loop ends only when all have been
    // repaired.
    if (to_begin > 0 && (repairs.empty() || next_begin < repairs.begin()->first)) {
      Pass(next_begin - station_.rig.now());
      Upset upset = BeginUpset(station_);
      const Time end = station_.rig.now() +
                       upset.longest.value_or(station_.PickTime(upset.shortest, kLongestUpset));
      repairs.emplace(end, std::move(upset.repair));
      next_begin = station_.rig.now() + station_.PickTime(10ms, kLongestUpset / 2);
      --to_begin;
    } else {
      Pass(repairs.begin()->first - station_.rig.now());
      repairs.extract(repairs.begin()).mapped()();
    }
    // Pass may have had nothing to wait for, so the effect of the upset or repair is looked at
    // here.
    Watch();
  }
}

// Looks at the rack after each step of at most 20 ms; 50 ms go as steps of 20, 20 and 10, so the
// last step does not ask for more than is left. A duration of zero or less returns at once.
void FaultRun::Pass(Time duration) {
  for (const Time end = station_.rig.now() + duration; station_.rig.now() < end;) {
    station_.rig.RunFor(std::min(kStep, end - station_.rig.now()));
    Watch();
  }
}

void FaultRun::Watch() {
  Ledger& ledger = station_.ledger;
  // Polled before the checks, because TCP clients hear their tallies here and the hook passes them
  // to air_, which is consulted last.
  for (Client& client : station_.clients) client.Poll();
  station_.ReadConsoles();
  station_.FollowStarts();
  station_.RunLater();

  for (const auto& controller : station_.rig.rack().controllers()) {
    // More starts than the station has on record mean a restart that it did not expect. The
    // subtraction below keeps the last 4000 characters of the console, or the whole text if it is
    // shorter.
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

  // The exchange empties the desk's list, so each switch is judged once, against what the ledger
  // allows at this step. Monitor destinations are left to CheckMonitorPair.
  for (const RouterDesk::Switch& sent : std::exchange(station_.desk.switches(), {})) {
    if (sent.dest > ledger.outputs() || ledger.Allows(sent.dest, sent.source)) continue;
    Fail(sent.dest, "was switched to " + to_string(sent.source));
  }
  // An output that shows no source passes here, in the middle of the upsets; CheckOutput fails it
  // as dark once the rack is quiet.
  for (int output = 1; output <= Operators::kHeldLocks; ++output) {
    const std::optional<int> shown = station_.desk.Trace(output);
    if (shown && !ledger.Allows(output, *shown)) Fail(output, "shows " + to_string(*shown));
  }
  if (const std::optional<AirWatch::Failure> failure = air_.Watch()) {
    Fail(failure->dest, failure->what);
  }
}

void FaultRun::AwaitQuiet() {
  const Time end = station_.rig.now() + kLongestWaitForQuiet;
  for (;;) {
    // Each go has its own `since`, so all 4 s of one go must be quiet; a stir in the last second
    // costs a whole new go.
    const Time since = station_.rig.now();
    for (Client& client : station_.clients) client.Ping();
    Pass(kQuietTime);
    const std::string stirring = WhatStirs(since);
    if (stirring.empty()) return;
    if (station_.rig.now() > end) throw Failure("the rack does not fall quiet: " + stirring);
  }
}

std::string FaultRun::WhatStirs(Time since) {
  if (const std::optional<std::string> cards = station_.desk.Unsettled(since)) return *cards;
  if (const std::optional<Time> repaired = station_.peer_link_repaired_at;
      repaired && station_.rig.now() - *repaired < kHealingTime) {
    return "the peer link was repaired only " + Seconds(station_.rig.now() - *repaired) +
           " ago, and the standby may take " + Seconds(kHealingTime) +
           " to take over every level of the table of the controller in control";
  }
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
    // Answers to pings do not move last_tally, or the ping that AwaitQuiet sends after `since`
    // would itself look like a stir.
    if (client.last_tally() > since) return client.name() + " is being sent tallies";
  }
  return "";
}

void FaultRun::CheckAndSettle() {
  Ledger& ledger = station_.ledger;
  for (int output = 1; output <= ledger.outputs(); ++output) {
    // CheckOutput and CheckMode throw on a breach, so the ledger is settled only with values that
    // passed, and later checks start from them.
    const int source = CheckOutput(output);
    const bool locked = Shown(station_.clients.front().locks(), output) == to_string(kLocked);
    ledger.Settle(output, source, CheckMode(output), locked);
  }
  const int end = ledger.first_monitor() + Ledger::kMonitorDests;
  for (int dest = ledger.first_monitor(); dest < end; dest += 2) CheckMonitorPair(dest);
  air_.Forget();
}

int FaultRun::CheckOutput(int output) {
  const std::optional<int> shown = station_.desk.Trace(output);
  if (!shown) Fail(output, "is dark");
  const std::string shows = "shows " + to_string(*shown);
  if (!station_.ledger.Allows(output, *shown)) Fail(output, shows);
  // With no take due, the shown source is compared with itself and passes; with 7 due and 5 shown
  // the check fails.
  if (station_.ledger.Due(output).value_or(*shown) != *shown) {
    Fail(output, shows + ": its last take was lost");
  }
  if (const std::optional<std::string> broken = station_.ledger.BreaksTake(output, *shown)) {
    Fail(output, shows + ", but " + *broken);
  }

  // An output pinned by PinLocks must still be locked, whatever the first client was told; for the
  // others that client's word is the measure, and the loop below holds the rest to it.
  const bool locked = station_.ledger[output].locked_on.has_value();
  const std::string lock =
      locked ? to_string(kLocked) : Shown(station_.clients.front().locks(), output);
  if (output <= kLockable) {
    const bool is_locked = lock == to_string(kLocked);
    if (const std::optional<std::string> broken = station_.ledger.BreaksLock(output, is_locked)) {
      Fail(output, (is_locked ? "is locked, but " : "is not locked, but ") + *broken);
    }
  }
  for (const Client& client : station_.clients) {
    const std::string but = ", but " + client.name() + " was told ";
    const std::string source = Shown(client.sources(), output);
    // A port of the system controller may not be told of a source that its map may lack, so a
    // differing value there is then no failure.
    if (source != to_string(*shown) && CanBeTold(client, *shown))
      Fail(output, shows + but + source);
    if (output <= kLockable && Shown(client.locks(), output) != lock) {
      Fail(output, "has lock " + lock + but + Shown(client.locks(), output));
    }
  }
  return *shown;
}

bool FaultRun::CanBeTold(const Client& client, int source) {
  return !client.on_system_controller() || !station_.MayBeUnmapped(source);
}

// Level A. The system controller's ports are not told of it, and are left out.
int FaultRun::CheckMode(int output) {
  const Client& witness = Witness();
  const auto told = witness.modes().find(output);
  if (told == witness.modes().end()) {
    Fail(output, "has a mode that " + witness.name() + " has never been told");
  }
  const int mode = told->second;
  const std::string has = "has mode " + DescribeMode(mode) + " by " + witness.name();
  for (const Client& client : station_.clients) {
    if (!client.tells_every_level()) continue;
    const std::string shown = Shown(client.modes(), output);
    if (shown != to_string(mode)) {
      Fail(output, has + ", but " + client.name() + " was told " + shown);
    }
  }
  if (!station_.ledger.AllowsMode(output, mode)) Fail(output, has + ", which nobody asked for");
  if (const std::optional<std::string> broken = station_.ledger.BreaksMode(output, mode)) {
    Fail(output, has + ", but " + *broken);
  }

  // Every output of the single frame has a redundant path, on the crosspoint after its main one
  // (FrameConfig.zeld); the full frame has none, and there every mode keeps the main path.
  using Path = sim::Backplane::Path;
  const bool redundant = station_.options().frame == sim::FrameKind::kSingle &&
                         (mode == kManualRedundant || mode == kAutoRedundant);
  const Path due = redundant ? Path::kRedundant : Path::kMain;
  const std::optional<Path> selected = station_.desk.backplane().SelectedPath(output);
  // An empty `selected` is unequal to any path, so a card that has selected none fails too.
  if (selected != due) {
    Fail(output, has + ", so its card should select its " + DescribePath(due) +
                     " path, but it selects " +
                     (selected ? "its " + DescribePath(*selected) + " path" : "none"));
  }
  return mode;
}

// The channel of a pair shows the output of its output monitor, or the input of its input
// monitor; the other of the pair has been stopped, or given no source. When the channel shows
// nothing, neither has a source. The system controller's ports are not told of monitors.
void FaultRun::CheckMonitorPair(int first) {
  const std::optional<sim::Backplane::Feed> feed = station_.desk.backplane().MonitorFeed(first);
  const std::string shows =
      "shows " +
      (feed ? (feed->output ? "output " : "input ") + to_string(feed->number) : "nothing") +
      " on its channel";
  std::string pair = "\n  as told to each port, monitor destinations " + to_string(first) +
                     " and " + to_string(first + 1) + ":";
  for (const Client& client : station_.clients) {
    if (!client.tells_every_level()) continue;
    pair += " " + client.name() + " " + Shown(client.sources(), first) + " and " +
            Shown(client.sources(), first + 1) + ";";
  }
  const auto fail = [&](int dest, const std::string& what) {
    // The history of the other destination is added, because a take on either may have changed
    // what the channel shows.
    Fail(dest, what, pair + station_.ledger.History(dest == first ? first + 1 : first));
  };
  const Client& witness = Witness();
  for (const int dest : {first, first + 1}) {
    // The first destination of a pair is its output monitor. With output 5 on the channel, the
    // first must be told 5 and the second stopped or without a source; with input 3 the second
    // must be told 3; with no feed neither may have a source.
    const bool shown = feed && feed->output == (dest == first);
    for (const Client& client : station_.clients) {
      if (!client.tells_every_level()) continue;
      const auto told = client.sources().find(dest);
      const std::string but = ", but " + client.name() + " was told ";
      if (told == client.sources().end()) fail(dest, shows + but + "nothing");
      const bool stopped = told->second == kNoSource || told->second == kStopped;
      if (shown ? told->second != feed->number : !stopped) {
        fail(dest, shows + but + DescribeMonitorSource(told->second));
      }
    }
    const int source = witness.sources().at(dest);
    // The loop above accepts either kNoSource or kStopped; this one makes the ports agree on
    // which.
    for (const Client& client : station_.clients) {
      if (client.tells_every_level() && client.sources().at(dest) != source) {
        fail(dest, shows + ", and " + witness.name() + " was told " +
                       DescribeMonitorSource(source) + ", but " + client.name() + " was told " +
                       DescribeMonitorSource(client.sources().at(dest)));
      }
    }
    if (!station_.ledger.Allows(dest, source)) {
      fail(dest, shows + ", and " + witness.name() + " was told " + to_string(source) +
                     ", which nobody asked for");
    }
    if (const std::optional<std::string> broken = station_.ledger.BreaksTake(dest, source)) {
      fail(dest, shows + ", and " + witness.name() + " was told " + DescribeMonitorSource(source) +
                     ", but " + *broken);
    }
    // Settled with the value told, as the channel shows no number for the destination that is not
    // on it.
    station_.ledger.Settle(dest, source);
  }
}

const Client& FaultRun::Witness() {
  // The bottom is taken whenever the top is not driving, even if neither is.
  const Position driver =
      station_.desk.IsDriving(Position::kTop) ? Position::kTop : Position::kBottom;
  for (const Client& client : station_.clients) {
    if (client.tells_every_level() && client.controller().position() == driver) return client;
  }
  throw Failure("the run has no client on a port of the frame controller");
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
  // The levels must match the first ones exactly, and are read again every 2 s, as sockets may be
  // kept for minutes.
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

// Always throws, which is why callers go on to use values they have just tested. The time is in
// seconds with decimals, such as 83.500000.
void FaultRun::Fail(int dest, const std::string& what, const std::string& more) {
  const std::optional<int> locked_on = station_.ledger[dest].locked_on;
  throw Failure("at " + to_string(station_.rig.now() / 1.0s) + ", " +
                (station_.ledger.IsMonitor(dest) ? "monitor destination " : "output ") +
                to_string(dest) +
                (locked_on ? ", locked on " + to_string(*locked_on) + ", " : " ") + what +
                station_.ledger.History(dest) + more);
}

}  // namespace zor::test
