#include "tests/faults/air.h"

#include <algorithm>
#include <ranges>
#include <sstream>
#include <vector>

namespace zor::test {
namespace {

using std::to_string;

// A take that the controller in control tallies is on the cards at its decide pulse, a frame or
// two later; one that it tallied before it gained control is on them within this of LED 2.
constexpr Time kOnAir = 1s;
// Every card carries the table of the controller in control within this of a change of control,
// and of the end of a split and the repair of the peer link (docs/redundancy.md).
constexpr Time kSetUp = 15s;
// A client that has reconnected learns the routes again; until it has, its take is not judged.
constexpr Time kLongestRelearning = 60s;
constexpr Time kRetry = 100ms;
// The keeper hears that its peer has stopped driving the cards after a second of silence on the
// peer's card link, at its next poll step.
constexpr Time kPeerStopHeard = 2s;

}  // namespace

void AirWatch::NoteTold(const Client& client, int dest, int value, bool tally) {
  const Key key{&client, dest};
  // A system controller tells its ports nothing of an output that shows an input its map may
  // not carry. Once the controller tells its own ports such a source, as a standby does when it
  // takes its peer's table over, the system controller's clients count as told another value.
  if (!client.on_system_controller() && !station_.ledger.IsMonitor(dest) &&
      station_.MayBeUnmapped(value)) {
    for (const Client& other : station_.clients) {
      if (!other.on_system_controller() || &other.controller() != &client.controller()) continue;
      const auto blind = pending_.find({&other, dest});
      if (blind != pending_.end() && blind->second.value != value) pending_.erase(blind);
    }
  }
  const auto found = pending_.find(key);
  if (!tally) {
    if (found != pending_.end() && found->second.value != value) pending_.erase(found);
    return;
  }
  // The last take that asked for it; a tally that no take asked for is a set-up's or a
  // comparison's, which are held to the truth when the rack is quiet.
  const std::vector<Ledger::Request>& requests = station_.ledger[dest].requests;
  const auto asked = std::ranges::find_if(requests.rbegin(), requests.rend(),
                                          [&](const auto& r) { return r.source == value; });
  if (found != pending_.end()) {
    // A set-up re-takes what is on air and tells it again. While the take is still due, it stays
    // due as it was: after a split, 15 s after its end and the repair, not a second after the
    // re-take. One that was on the cards is held to them again.
    const Pending& held = found->second;
    if (asked != requests.rend() && held.value == value && held.asked == asked->time &&
        (held.after_split || held.due)) {
      return;
    }
    pending_.erase(found);
  }
  if (!begun_) return;
  if (station_.ledger.IsMonitor(dest) && (value == kNoSource || value == kStopped)) return;
  const sim::Controller& controller = client.controller();
  if (!station_.IsRunning(controller)) return;
  if (asked == requests.rend()) return;
  if (&asked->client->controller() == &controller && IsLostWithSplit(controller, *asked)) {
    return;
  }
  const Time now = station_.rig.now();
  Pending pending{.value = value, .told = now, .asked = asked->time};
  const std::optional<int> term = station_.Term(controller);
  const bool peer_in_control = station_.Term(station_.PeerOf(controller)).has_value();
  // A take that the client knew already, or from before the controller's start, told again as a
  // set-up re-takes the table or a start tells it, or as a slow port works through its changes.
  const auto known = client.sources().find(dest);
  pending.retold = (known != client.sources().end() && known->second == value) ||
                   asked->time < station_.powered_on_at(controller);
  if (term) {
    pending.term = term;
    // While both are in control nothing is due; if this one keeps control, it sets every card up
    // again from its table once the split ends.
    if (peer_in_control) {
      pending.after_split = true;
    } else {
      pending.due = now + kOnAir;
      // Such a take from before this term is on every card once every card carries the table,
      // within 15 s of the change of control.
      if (pending.retold && asked->time < TermBegan(controller, *term)) {
        pending.due = std::max(*pending.due, TermBegan(controller, *term) + kSetUp);
      }
      // The other drove the cards until the split ended, and the set-up that follows it puts the
      // keeper's table back: a take from before the split's end, told again or told only now by
      // a slow port, is owed the same 15 s after the end and the repair, even if it was excused,
      // not held, before the split.
      if (split_ended_at_ && asked->time < *split_ended_at_) {
        if (awaiting_repair_) {
          pending.after_split = true;
          pending.due.reset();
        } else {
          pending.due = std::max(*pending.due, split_set_up_by_);
        }
      }
    }
  } else if (peer_in_control) {
    // Told by the standby: its table goes on air when it gains control, as every card is set up.
    pending.after_split = true;
  }
  pending_.emplace(key, pending);
}

// What a controller was asked while the peer link was faulty, as standby or while both were in
// control, may never have reached its peer, which kept control at the end of the split: it gave up,
// took the keeper's table over and told its ports the keeper's values. A connection that loses
// frames may bring the tally of such a take long after, with the later one still on its way, and a
// slow port may tell it late; neither is owed to the cards.
bool AirWatch::IsLostWithSplit(const sim::Controller& controller,
                               const Ledger::Request& request) const {
  // The windows come in the order of their ends.
  for (const Loss& loss : std::views::reverse(losses_)) {
    if (loss.until <= request.time) return false;
    if (loss.controller != controller.index() || request.time < loss.from) continue;
    // Before the split it was alone in control, and what it accepted then its peer owes it.
    return !(request.term && request.time < loss.split_began);
  }
  return false;
}

void AirWatch::Arm(Pending& pending, const sim::Controller& controller, Time from, Time bound) {
  pending.term = station_.Term(controller);
  pending.due = from + bound;
}

Time AirWatch::TermBegan(const sim::Controller& controller, int term) {
  const int index = controller.index();
  if (terms_[index] != term) {
    terms_[index] = term;
    term_began_[index] = station_.rig.now();
  }
  return term_began_[index];
}

void AirWatch::FollowControl() {
  const Time now = station_.rig.now();
  const auto& controllers = station_.rig.rack().controllers();
  std::array<std::optional<int>, 2> terms;
  for (const auto& controller : controllers) {
    terms[controller->index()] = station_.Term(*controller);
    if (terms[controller->index()]) TermBegan(*controller, *terms[controller->index()]);
  }
  const bool split = terms[0] && terms[1];

  for (auto it = pending_.begin(); it != pending_.end();) {
    Pending& pending = it->second;
    const sim::Controller& controller = it->first.first->controller();
    const std::optional<int> term = terms[controller.index()];
    if ((pending.term && pending.term != term) || !station_.IsRunning(controller)) {
      // What a controller tallied in a term of control that has ended may be lost with it, and
      // one that restarts takes its peer's table.
      it = pending_.erase(it);
      continue;
    }
    if (!pending.term && term) {
      // Told while this controller was standby, or while neither was in control: a hand-over or
      // a fail-over. With the peer in control at the tally, it needs only be in the table.
      if (split) {
        pending.term = term;
        pending.due.reset();
      } else {
        // A take told again while no controller was in control is from before this term, and
        // the table may have changed since the port read it: a standby's slow port may still
        // be telling what it held before it realigned with the peer that has gone.
        Arm(pending, controller, now, pending.after_split || pending.retold ? kSetUp : kOnAir);
      }
    }
    ++it;
  }

  if (station_.peer_link_faults == 0) peer_link_sound_at_ = now;
  if (split && !split_) {
    split_faulty_since_ = peer_link_sound_at_;
    split_began_ = now;
    // Both drive the cards, each from its own table.
    for (auto& [key, pending] : pending_) {
      if (pending.term) {
        pending.due.reset();
        pending.after_split = true;
      }
    }
  }
  if (split_ && !split) {
    // Once the link is sound again, the keeper hears what the other is asked, even while both are
    // in control; a take that came late waits a second for its frame count.
    const Time until =
        station_.peer_link_faults > 0
            ? now
            : std::min(now, station_.peer_link_repaired_at.value_or(now) + kShortHoldUp);
    for (const auto& controller : controllers) {
      const int index = controller->index();
      if (!terms[index] && terms[1 - index] && station_.IsRunning(*controller) &&
          split_faulty_since_ < until) {
        losses_.push_back({index, split_faulty_since_, until, split_began_});
      }
    }
    awaiting_repair_ = true;
    split_ended_at_ = now;
  }
  split_ = split;
  if (awaiting_repair_ && !split && station_.peer_link_faults == 0) {
    // The one that kept control sets every card up again from its table.
    const Time from = std::max(now, station_.peer_link_repaired_at.value_or(now));
    for (auto& [key, pending] : pending_) {
      if (pending.term && pending.after_split && !pending.due) pending.due = from + kSetUp;
    }
    split_set_up_by_ = from + kSetUp;
    awaiting_repair_ = false;
  }
}

std::optional<AirWatch::Failure> AirWatch::Watch() {
  FollowControl();
  const Time now = station_.rig.now();
  if (split_) return std::nullopt;
  for (auto it = pending_.begin(); it != pending_.end();) {
    const auto& [key, pending] = *it;
    if (!pending.due || now < *pending.due) {
      ++it;
      continue;
    }
    const auto& [client, dest] = key;
    // The client's session may have ended since; the new one must have learnt the same.
    const auto believed = client->sources().find(dest);
    if (believed == client->sources().end()) {
      if (now - pending.told > kLongestRelearning) {
        it = pending_.erase(it);
      } else {
        it->second.due = now + kRetry;
        ++it;
      }
      continue;
    }
    if (believed->second != pending.value) {
      it = pending_.erase(it);
      continue;
    }
    // A client that has stopped reading may not have read a later tally of another value, as when
    // the standby puts back the entry of its peer in control: it is judged once it has caught up.
    if (client->MayLag(kTcpHoldUp)) {
      it->second.due = now + kRetry;
      ++it;
      continue;
    }
    if (station_.desk.IsDriving(Position::kTop) && station_.desk.IsDriving(Position::kBottom)) {
      it->second.due = now + kRetry;
      ++it;
      continue;
    }
    if (Excuse(dest, pending, now)) {
      ++excused_;
      it = pending_.erase(it);
      continue;
    }
    const auto [on_air, shows] = OnAir(dest, pending.value);
    // Two set-ups that met on a crosspoint card while both were in control can leave it with no
    // map at all. No take mends that; the keeper's set-up after the split does, once it has heard
    // that its peer stopped driving the cards. A take asked since the split's end, of an output
    // that such a card leaves dark, waits for that set-up; a wrong source does not.
    if (!on_air && split_ended_at_ && pending.asked >= *split_ended_at_ &&
        !station_.ledger.IsMonitor(dest) && !station_.desk.Trace(dest)) {
      // Once: at the new due time the window has passed.
      const Time by = *split_ended_at_ + kPeerStopHeard + kSetUp;
      if (now < by) {
        it->second.due = by;
        ++it;
        continue;
      }
    }
    if (!on_air) {
      std::ostringstream what;
      what << std::fixed << shows << ", but at " << pending.told / 1.0s << " " << client->name()
           << " was told " << pending.value << ", of the " << client->controller().name()
           << " controller, which "
           << (pending.after_split ? "was due to set every card up again from its table by "
                                   : "was in control and was due to put it on the cards by ")
           << *pending.due / 1.0s << ", and has kept control since; no request that may have come"
           << " after the take of " << pending.value << " at " << pending.asked / 1.0s
           << " changed it";
      return Failure{dest, what.str()};
    }
    ++held_;
    // It stays due after a split, when the cards are set up again.
    it->second.due.reset();
    it->second.after_split = false;
    ++it;
  }
  return std::nullopt;
}

std::optional<std::string> AirWatch::Excuse(int dest, const Pending& pending, Time now) const {
  if (station_.CardTroubleSince(pending.told - kCardRecovery)) return "a card was upset";
  // Nobody could set such a card up until a controller gained control, and then set every card up.
  const std::optional<Time> met = station_.unattended_trouble_met_at();
  if (met && now - *met <= kSetUp) return "a card was upset while no controller was in control";
  const Ledger& ledger = station_.ledger;
  const auto later = [&](const Ledger::Request& request, bool any_value) {
    if (!request.source) return false;
    if (request.time > pending.asked) return true;
    return (any_value || request.source != pending.value) &&
           request.on_its_way_until > pending.told;
  };
  const auto any_later = [&](int d, bool any_value) {
    return std::ranges::any_of(station_.ledger[d].requests,
                               [&](const auto& request) { return later(request, any_value); });
  };
  if (any_later(dest, false)) return "a request of it may have come after";
  if (!ledger.IsMonitor(dest)) return std::nullopt;
  // Monitor routes stop one another, their partner's and those on the same card.
  const int first = ledger.first_monitor() + (dest - ledger.first_monitor()) / 2 * 2;
  if (any_later(dest == first ? first + 1 : first, true)) return "its partner was asked";
  for (int other = ledger.first_monitor(); other < ledger.first_monitor() + Ledger::kMonitorDests;
       ++other) {
    if (other == dest) continue;
    const bool moved = std::ranges::any_of(station_.ledger[other].requests, [&](const auto& r) {
      return r.source && (r.time > pending.asked || r.on_its_way_until > pending.told) &&
             r.time <= now;
    });
    if (moved) return "another monitor destination was asked";
  }
  return std::nullopt;
}

std::pair<bool, std::string> AirWatch::OnAir(int dest, int value) const {
  const Ledger& ledger = station_.ledger;
  if (!ledger.IsMonitor(dest)) {
    const std::optional<int> shown = station_.desk.Trace(dest);
    return {shown == value, shown ? "shows " + to_string(*shown) : "is dark"};
  }
  const int first = ledger.first_monitor() + (dest - ledger.first_monitor()) / 2 * 2;
  const std::optional<sim::Backplane::Feed> feed = station_.desk.backplane().MonitorFeed(first);
  const sim::Backplane::Feed due{.output = dest == first, .number = value};
  return {feed == due,
          "shows " +
              (feed ? (feed->output ? "output " : "input ") + to_string(feed->number) : "nothing") +
              " on its channel"};
}

std::string AirWatch::Describe() const {
  return "takes held to the cards as they were told: " + to_string(held_) + "; excused " +
         to_string(excused_);
}

}  // namespace zor::test
