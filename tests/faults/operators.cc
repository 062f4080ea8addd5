/*
 * Makes the random traffic of the control systems: a timer picks a client and a kind of request,
 * and sets itself again after a random pause. A request is sent first and written into the ledger
 * only if the client could send it, so both steps stay together in the small methods that the
 * others build on. Corrections and takes back have a second step that waits in the scheduler; it
 * compares the round it began in with the current one, which Stop raises. Takes during a set-up
 * form a chain beside the timer, which ends by the clock.
 */
#include "tests/faults/operators.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zor::test {
namespace {

using std::to_string;

// Each client has a destination of its own, from here on; around the change of reference.
constexpr int kFirstOwn = 284;
// Ten destinations, enough for the ten clients of master mode, with five ports on each of two
// controllers; slave mode has six clients.
constexpr int kLastOwn = 293;

// Of the requests, so many are quick corrections.
constexpr double kCorrectionShare = 0.05;
// In master mode, so many are takes of an input that router00.zeld does not map.
constexpr double kUnmappedShare = 0.004;
// How long takes come thick and fast after a set-up begins, and at most how far apart.
constexpr Time kSetUpTakes = 25s;
constexpr int kLongestSetUpPause = 600;  // Milliseconds.
// A take of a monitor destination, half of the time.
constexpr double kSetUpMonitorShare = 0.5;

// The salvo of a new card: sources 11 to 14 to destinations 1 to 4.
constexpr int kSalvoLength = 4;
constexpr int kSalvoOffset = 10;

}  // namespace

Operators::Operators(Station& station)
    : station_(station),
      sources_(station.sources()),
      timer_(station.rig.scheduler(), [this] { Act(); }) {}

// A new start lets go of locks held earlier, and its first request comes without a pause.
void Operators::Start(Time longest_pause) {
  longest_pause_ = longest_pause;
  locks_held_ = false;
  timer_.StartAfter(Time::zero());
}

// The shares below are of what the two rare cases leave over: 45 % takes, 15 % takes of a client's
// own destination, 20 % locks and 8 % ranges. The last 12 % are salvos on the system controller's
// ports, and elsewhere 8 % modes and 4 % monitor routes.
void Operators::Act() {
  Client& client = station_.PickClient();
  const int dice = station_.Pick(1, 100);
  if (station_.random.Chance(kCorrectionShare)) {
    Correct(client);
  } else if (!station_.options().slave && station_.random.Chance(kUnmappedShare)) {
    TakeUnmapped();
  } else if (dice <= 45) {
    Take(client, PickOutput(), PickSource(client));
  } else if (dice <= 60) {
    TakeOwn(client);
  } else if (dice <= 80) {
    LockOrUnlock(client);
  } else if (dice <= 88) {
    TakeRange(client);
  } else if (client.on_system_controller()) {
    FireSalvo(client);
  } else if (dice <= 96) {
    SetMode(client);
  } else {
    Monitor(client);
  }
  // The pause is drawn as an int of microseconds, so the longest must stay below 2^31 of them,
  // some 35 minutes.
  timer_.StartAfter(station_.Pick(0, static_cast<int>(longest_pause_ / 1us)) * 1us);
}

// Most requests fight over a few outputs of either reference.
int Operators::PickOutput() {
  // Half of the picks fall on the lockable outputs, a quarter on 573 to 576 and a quarter
  // anywhere.
  const int dice = station_.Pick(1, 4);
  if (dice <= 2) return station_.Pick(1, kLockable);
  if (dice == 3) return station_.Pick(573, 576);
  return PickAnyOutput();
}

int Operators::PickAnyOutput() {
  const int output = station_.Pick(1, station_.ledger.outputs());
  // The clients' own destinations are folded onto output 1, which therefore comes up eleven times
  // as often here as any other.
  return output >= kFirstOwn && output <= kLastOwn ? 1 : output;
}

bool Operators::Take(Client& client, int output, int source) {
  if (!client.Send(".SV" + to_string(output) + "," + to_string(source))) return false;
  station_.ledger.Note(output, client, source);
  return true;
}

// The sources rise, since the system controller drops a take back to the one last tallied.
void Operators::TakeOwn(Client& client) {
  // The client is found by its address, so it must be one of the station's, not a copy. Its place
  // gives the destination: the first client has 284, the tenth 293.
  const auto found = std::ranges::find(station_.clients, &client, [](Client& c) { return &c; });
  const int output = kFirstOwn + static_cast<int>(found - station_.clients.begin());
  Ledger::Output& entry = station_.ledger[output];
  const int taken = static_cast<int>(entry.requests.size());
  // Leaving out the inputs that either map may lack.
  constexpr int kLeftOut = 32;
  // The 32 are both bands of 16 inputs. With that much room the walk below ends before it comes
  // round to the settled source again. With 576 sources, the takes stop once the entry holds 543
  // requests.
  if (taken + 1 + kLeftOut >= sources_) return;
  int source = entry.settled_source;
  // Walks on from the settled source and stops at the one after all those already taken, counting
  // only sources that this client can take. From a settled 10 with 2 requests made and nothing
  // unmapped, it passes 11 and 12 and takes 13.
  for (int passed = 0; passed <= taken;) {
    source = source % sources_ + 1;
    passed += !client.on_system_controller() || !station_.MayBeUnmapped(source);
  }
  Take(client, output, source);
  // If nothing was sent, the entry has not grown, and the mark must go on describing the request
  // before.
  if (std::ssize(entry.requests) > taken) {
    entry.last_take_counts = station_.IsRunning(client.controller());
  }
}

// Now and then, of hundreds of outputs.
void Operators::TakeRange(Client& client) {
  const int first = PickOutput();
  const int longest = station_.random.Chance(0.02) ? station_.ledger.outputs() : 24;
  // A range that begins below the clients' own destinations must end before them: from 280 with a
  // length of 24 it stops at 283, not 304.
  const int limit = first < kFirstOwn ? kFirstOwn - 1 : station_.ledger.outputs();
  const int last = std::min(first + station_.Pick(1, longest), limit);
  const int source = PickSource(client);
  if (!client.Send(".MV" + to_string(first) + "-" + to_string(last) + "," + to_string(source))) {
    return;
  }
  // One command went out, but the ledger judges each output by itself.
  for (int output = first; output <= last; ++output) station_.ledger.Note(output, client, source);
}

void Operators::FireSalvo(Client& client) {
  if (!client.Send(".F1")) return;
  for (int output = 1; output <= kSalvoLength; ++output) {
    station_.ledger.Note(output, client, output + kSalvoOffset);
  }
}

bool Operators::Lock(Client& client, int output, bool locked) {
  if (!client.Send((locked ? ".BL" : ".BU") + to_string(output))) return false;
  station_.ledger.NoteLock(output, client, locked);
  return true;
}

void Operators::LockOrUnlock(Client& client) {
  const int output = station_.Pick(1, kLockable);
  // While the locks are held, the first kHeldLocks outputs get no unlock, and a lock only where
  // the ledger already has one.
  if (!locks_held_ || output > kHeldLocks) {
    Lock(client, output, station_.random.Chance(0.5));
  } else if (station_.ledger[output].locked_on) {
    Lock(client, output, true);
  }
}

void Operators::SetMode(Client& client) {
  // Any number between the two may be drawn, so the modes must be consecutive.
  SetMode(client, PickOutput(), station_.Pick(kManualMain, kAutoShadow));
}

bool Operators::SetMode(Client& client, int output, int mode) {
  if (!client.Send(".SA" + to_string(output) + "," + to_string(mode))) return false;
  station_.ledger.NoteMode(output, client, mode);
  return true;
}

void Operators::Monitor(Client& client) {
  // Monitor destinations are numbered on from the last output: with 576 outputs the first is 577.
  const int dest = station_.ledger.outputs() + station_.Pick(1, Ledger::kMonitorDests);
  Monitor(client, dest, station_.random.Chance(0.2) ? 0 : PickSource());
}

bool Operators::Monitor(Client& client, int dest, int source) {
  if (!client.Send(".SV" + to_string(dest) + "," + to_string(source))) return false;
  // The command says 0 for no source, the ledger kNoSource.
  station_.ledger.Note(dest, client, source == 0 ? kNoSource : source);
  return true;
}

// As an automation system corrects a mistake: a take, lock, mode or monitor route, and 0 to 80 ms
// later the same destination back to what the client had been told of it, by the same client or
// by another. Both go to the ledger, which holds the second to the rules of any request: on one
// connection the later request stands.
void Operators::Correct(Client& client) {
  constexpr int kLongestGap = 80'000;  // Microseconds.
  const int dice = station_.Pick(1, 100);
  // That makes 55 % takes and 15 % each of locks, modes and monitor routes.
  Kind kind = dice <= 55 ? kTake : dice <= 70 ? kLock : dice <= 85 ? kMode : kMonitor;
  // The system controller's ports are told of no modes or monitors.
  if (!client.tells_every_level() && (kind == kMode || kind == kMonitor)) kind = kTake;
  // Nothing is returned for a destination that the client has not been told of. The correction is
  // then given up, as there is no value to go back to.
  const auto told = [](const std::map<int, int>& values, int dest) {
    const auto found = values.find(dest);
    return found == values.end() ? std::nullopt : std::optional(found->second);
  };
  // Another value than `before`, from `low` to `high`.
  const auto other_than = [this](int before, int low, int high) {
    // Draws from a range that is one short and steps over `before`: from 1 to 4 with 2 before, the
    // draws 1, 2 and 3 become 1, 3 and 4. The range must hold at least two values.
    const int value = station_.Pick(low, high - 1);
    return value >= before ? value + 1 : value;
  };

  std::function<bool(Client&)> back;
  if (kind == kTake) {
    const int output = station_.random.Chance(0.5) ? PickOutput() : PickAnyOutput();
    const std::optional<int> before = told(client.sources(), output);
    // Only a source that the operators could take themselves can be restored, which rules out the
    // markers for no source.
    if (!before || *before < 1 || *before > sources_ ||
        !Take(client, output, other_than(*before, 1, sources_))) {
      return;
    }
    back = [this, output, before](Client& other) { return Take(other, output, *before); };
  } else if (kind == kLock) {
    const int output = station_.Pick(locks_held_ ? kHeldLocks + 1 : 1, kLockable);
    const std::optional<int> before = told(client.locks(), output);
    if (!before || !Lock(client, output, *before != kLocked)) return;
    back = [this, output, locked = *before == kLocked](Client& other) {
      // Looked at again when it runs, since HoldLocks may have been called in the gap, and this
      // might unlock one of the held locks.
      return (!locks_held_ || output > kHeldLocks) && Lock(other, output, locked);
    };
  } else if (kind == kMode) {
    const int output = PickOutput();
    const std::optional<int> before = told(client.modes(), output);
    if (!before || *before < kManualMain || *before > kAutoShadow ||
        !SetMode(client, output, other_than(*before, kManualMain, kAutoShadow))) {
      return;
    }
    back = [this, output, before](Client& other) { return SetMode(other, output, *before); };
  } else {
    const int dest = station_.ledger.outputs() + station_.Pick(1, Ledger::kMonitorDests);
    const std::optional<int> told_source = told(client.sources(), dest);
    if (!told_source) return;
    // No source and a stopped one both become 0, so that going back to either is a release.
    const int before = *told_source == kNoSource || *told_source == kStopped ? 0 : *told_source;
    // With nothing routed before, a release would change nothing, and there would be no mistake to
    // correct.
    const bool release = before != 0 && station_.random.Chance(0.2);
    if (!Monitor(client, dest, release ? 0 : other_than(before, 1, sources_))) return;
    back = [this, dest, before](Client& other) { return Monitor(other, dest, before); };
  }

  Client* other = &client;
  if (station_.random.Chance(0.5)) {
    // Relies on the order of Kind: modes and monitor routes come last. The loop ends only if there
    // is a second client that can do the job, so the station must have one.
    while (other == &client || (kind >= kMode && !other->tells_every_level())) {
      other = &station_.PickClient();
    }
  }
  const Time gap = station_.Pick(0, kLongestGap) * 1us;
  // The event keeps pointers to clients. They hold because the station's clients live in a deque
  // that only grows at its end, while it is built.
  station_.rig.scheduler().After(
      gap, [this, &client, other, kind, back = std::move(back), round = round_] {
        // Stop does not take the event out of the scheduler, so a stale one ends here. Only a
        // correction whose second half was sten is counted.
        if (round != round_ || !back(*other)) return;
        ++corrections_.made[kind];
        corrections_.by_two += other != &client;
        corrections_.begun_on_system_controller += client.on_system_controller();
      });
}

int Operators::PickSource(const Client& client) {
  // Draws again until the source suits the port. At most 32 sources are refused, so this ends
  // soon.
  for (;;) {
    const int source = PickSource();
    if (!client.on_system_controller() || !station_.MayBeUnmapped(source)) return source;
  }
}

void Operators::DuringSetUp(const std::string& kind) {
  ++set_ups_[kind].met;
  // The first take goes out at once. Set-ups that overlap each run a chain of their own, and those
  // of one kind add to the same counts.
  TakeDuringSetUp(kind, station_.rig.now() + kSetUpTakes);
}

void Operators::TakeDuringSetUp(const std::string& kind, Time end) {
  const Time now = station_.rig.now();
  if (now >= end) return;
  Client& client = station_.PickClient();
  if (client.tells_every_level() && station_.random.Chance(kSetUpMonitorShare)) {
    const int dest = station_.ledger.outputs() + station_.Pick(1, Ledger::kMonitorDests);
    set_ups_[kind].takes += Monitor(client, dest, PickSource());
  } else {
    set_ups_[kind].takes += Take(client, PickAnyOutput(), PickSource(client));
  }
  // Pauses of 1 to 600 ms, about 300 on average, make some 80 takes in the 25 seconds. The end is
  // handed on unchanged, so the chain cannot outlive it.
  station_.rig.scheduler().After(station_.Pick(1, kLongestSetUpPause) * 1ms,
                                 [this, kind, end] { TakeDuringSetUp(kind, end); });
}

void Operators::TakeUnmapped() {
  std::vector<Client*> frame_ports;
  std::vector<Client*> system_ports;
  for (Client& client : station_.clients) {
    (client.on_system_controller() ? system_ports : frame_ports).push_back(&client);
  }
  // Needs a client of each sort, since an index is drawn from both lists. Act therefore comes here
  // in master mode only.
  Client& client = *frame_ports[station_.random.Below(frame_ports.size())];
  const int output = PickAnyOutput();
  const Station::Band band = station_.UnmappedBand(station_.map_band);
  if (!Take(client, output, station_.Pick(band.first, band.last))) return;
  ++unmapped_takes_;
  // Once the take is surely executed, so that nothing else explains what the output shows.
  constexpr int kShortestWait = 3'500;
  constexpr int kLongestWait = 8'000;
  Client& other = *system_ports[station_.random.Below(system_ports.size())];
  station_.rig.scheduler().After(
      station_.Pick(kShortestWait, kLongestWait) * 1ms, [this, &other, output, round = round_] {
        const auto told = other.sources().find(output);
        // The system controller's port hears nothing of the unmapped input, so unless another take
        // came between, it still has the source from before. The take back is left out if the
        // round is over, if the port was told of no proper source, or if that source may itself be
        // unmapped.
        if (round != round_ || told == other.sources().end() || told->second < 1 ||
            told->second > sources_ || station_.MayBeUnmapped(told->second)) {
          return;
        }
        taken_back_ += Take(other, output, told->second);
      });
}

std::string Operators::DescribeSetUps() const {
  std::string text;
  for (const auto& [kind, made] : set_ups_) {
    text += (text.empty() ? "" : "; ") + kind + " " + to_string(made.met) + " times, " +
            to_string(made.takes) + " takes";
  }
  text = "takes during set-ups: " + (text.empty() ? "none" : text);
  if (!station_.options().slave) {
    text += "; takes of unmapped inputs on the frame's ports: " + to_string(unmapped_takes_) +
            ", then " + to_string(taken_back_) + " takes back on the system controller's";
  }
  return text;
}

std::string Operators::DescribeCorrections() const {
  const Corrections& made = corrections_;
  // The total is the sum of the four kinds. The last two figures of the line are parts of that
  // total and may overlap.
  int all = 0;
  for (const int count : made.made) all += count;
  return "quick corrections: " + to_string(all) + ", of " + to_string(made.made[kTake]) +
         " takes, " + to_string(made.made[kLock]) + " locks, " + to_string(made.made[kMode]) +
         " modes and " + to_string(made.made[kMonitor]) + " monitor routes; " +
         to_string(made.by_two) + " by a second client; " +
         to_string(made.begun_on_system_controller) + " begun on the system controller's ports";
}

}  // namespace zor::test
