#include "tests/faults/operators.h"

#include <algorithm>
#include <string>

namespace zor::test {
namespace {

using std::to_string;

constexpr int kHighestSource = 1024;

// Each client has a destination of its own, from here on; around the change of reference.
constexpr int kFirstOwn = 284;
constexpr int kLastOwn = 293;

// The salvo of a new card: sources 11 to 14 to destinations 1 to 4.
constexpr int kSalvoLength = 4;
constexpr int kSalvoOffset = 10;

}  // namespace

Operators::Operators(Station& station)
    : station_(station),
      sources_(std::min(station.desk.backplane().inputs(), kHighestSource)),
      timer_(station.rig.scheduler(), [this] { Act(); }) {}

void Operators::Start(Time longest_pause) {
  longest_pause_ = longest_pause;
  locks_held_ = false;
  timer_.StartAfter(Time::zero());
}

void Operators::Act() {
  Client& client = station_.PickClient();
  const int dice = station_.Pick(1, 100);
  if (dice <= 45) {
    Take(client, PickOutput(), PickSource());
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
  timer_.StartAfter(station_.Pick(0, static_cast<int>(longest_pause_ / 1us)) * 1us);
}

// Most requests fight over a few outputs of either reference.
int Operators::PickOutput() {
  const int dice = station_.Pick(1, 4);
  if (dice <= 2) return station_.Pick(1, kLockable);
  if (dice == 3) return station_.Pick(573, 576);
  const int output = station_.Pick(1, station_.ledger.outputs());
  return output >= kFirstOwn && output <= kLastOwn ? 1 : output;
}

void Operators::Take(Client& client, int output, int source) {
  if (client.Send(".SV" + to_string(output) + "," + to_string(source))) {
    station_.ledger.Note(output, client, source);
  }
}

// The sources rise, since the system controller drops a take back to the one last tallied.
void Operators::TakeOwn(Client& client) {
  const auto found = std::ranges::find(station_.clients, &client, [](Client& c) { return &c; });
  const int output = kFirstOwn + static_cast<int>(found - station_.clients.begin());
  Ledger::Output& entry = station_.ledger[output];
  const int taken = static_cast<int>(entry.requests.size());
  if (taken + 1 == sources_) return;
  Take(client, output, (entry.settled_source + taken) % sources_ + 1);
  if (std::ssize(entry.requests) > taken) {
    entry.last_take_counts = station_.IsRunning(client.controller());
  }
}

// Now and then, of hundreds of outputs.
void Operators::TakeRange(Client& client) {
  const int first = PickOutput();
  const int longest = station_.random.Chance(0.02) ? station_.ledger.outputs() : 24;
  const int limit = first < kFirstOwn ? kFirstOwn - 1 : station_.ledger.outputs();
  const int last = std::min(first + station_.Pick(1, longest), limit);
  const int source = PickSource();
  if (!client.Send(".MV" + to_string(first) + "-" + to_string(last) + "," + to_string(source))) {
    return;
  }
  for (int output = first; output <= last; ++output) station_.ledger.Note(output, client, source);
}

void Operators::FireSalvo(Client& client) {
  if (!client.Send(".F1")) return;
  for (int output = 1; output <= kSalvoLength; ++output) {
    station_.ledger.Note(output, client, output + kSalvoOffset);
  }
}

void Operators::Lock(Client& client, int output, bool locked) {
  if (client.Send((locked ? ".BL" : ".BU") + to_string(output))) {
    station_.ledger.NoteLock(output, client, locked);
  }
}

void Operators::LockOrUnlock(Client& client) {
  const int output = station_.Pick(1, kLockable);
  if (!locks_held_ || output > kHeldLocks) {
    Lock(client, output, station_.random.Chance(0.5));
  } else if (station_.ledger[output].locked_on) {
    Lock(client, output, true);
  }
}

void Operators::SetMode(Client& client) {
  const int output = PickOutput();
  const int mode = station_.Pick(kManualMain, kAutoShadow);
  if (client.Send(".SA" + to_string(output) + "," + to_string(mode))) {
    station_.ledger.NoteMode(output, client, mode);
  }
}

void Operators::Monitor(Client& client) {
  const int dest = station_.ledger.outputs() + station_.Pick(1, Ledger::kMonitorDests);
  const int source = station_.random.Chance(0.2) ? 0 : PickSource();
  if (client.Send(".SV" + to_string(dest) + "," + to_string(source))) {
    station_.ledger.Note(dest, client, source == 0 ? kNoSource : source);
  }
}

}  // namespace zor::test
