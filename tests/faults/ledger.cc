#include "tests/faults/ledger.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace zor::test {
namespace {

bool IsAutomatic(int mode) { return mode >= kAutoMain && mode <= kAutoShadow; }

// From its client to its controller's table, and through the peer link to the other's, even after
// a delay of more than five frames, which waits a second for its frame count to come round.
constexpr Time kLongestTransit = 3s;
constexpr Time kNever = Time::max();

std::string Asks(const Ledger::Request& request) {
  return request.source    ? "takes " + std::to_string(*request.source)
         : request.mode    ? "takes mode " + std::to_string(*request.mode)
         : *request.locked ? "locks"
                           : "unlocks";
}

}  // namespace

std::string DescribeMode(int mode) {
  static constexpr const char* kNames[] = {"manual main",         "manual redundant",
                                           "manual shadow",       "automatic main",
                                           "automatic redundant", "automatic shadow"};
  if (mode < kManualMain || mode > kAutoShadow) return std::to_string(mode) + " (no mode)";
  return std::to_string(mode) + " (" + kNames[mode - 1] + ")";
}

size_t Ledger::Index(int dest) const {
  if (dest < 1 || dest > outputs_ + kMonitorDests) {
    throw std::out_of_range("the run asked its ledger about destination " + std::to_string(dest) +
                            ", but the frame has destinations 1 to " +
                            std::to_string(outputs_ + kMonitorDests));
  }
  return static_cast<size_t>(dest);
}

void Ledger::Add(int dest, const Client& client, Request request) {
  Output& entry = Entry(dest);
  request.time = client.controller().scheduler().now();
  request.client = &client;
  request.session = client.session();
  if (term_of) request.term = term_of(client.controller());
  request.on_its_way_until =
      hold_ups_.count > 0 ? kNever : std::max(request.time + kLongestTransit, hold_ups_.until);
  request.overtaken_until = reloads_.count > 0 ? kNever : std::max(request.time, reloads_.until);
  entry.requests.push_back(request);
  if (peer_link_faults_ > 0) entry.in_doubt = true;
}

void Ledger::Note(int dest, const Client& client, int source) {
  Add(dest, client, {.source = source});
  Entry(dest).last_take_counts = false;
}

void Ledger::NoteLock(int output, const Client& client, bool locked) {
  Add(output, client, {.locked = locked});
  Entry(output).last_take_counts = false;
}

void Ledger::NoteMode(int output, const Client& client, int mode) {
  Index(output);
  if (IsMonitor(output)) throw std::out_of_range("a monitor destination has no mode");
  Add(output, client, {.mode = mode});
}

bool Ledger::Allows(int dest, int source) const {
  const Output& entry = Entry(dest);
  if (IsMonitor(dest) && (source == kNoSource || source == kStopped)) return true;
  if (entry.locked_on) return source == *entry.locked_on;
  return source == entry.settled_source ||
         std::ranges::count(entry.requests, std::optional(source), &Request::source) > 0;
}

// An automatic mode moves from main to shadow and on to redundant when the main path fails, or
// straight to redundant when its crosspoint card does, and from shadow back to main
// (docs/cards.md). So once an output is or may be automatic, any of the three automatic modes may
// follow.
bool Ledger::AllowsMode(int output, int mode) const {
  const Output& entry = Entry(output);
  if (!entry.settled_mode) return true;
  std::vector<int> modes{*entry.settled_mode};
  for (const Request& request : entry.requests) {
    if (request.mode) modes.push_back(*request.mode);
  }
  return std::ranges::count(modes, mode) > 0 ||
         (IsAutomatic(mode) && std::ranges::any_of(modes, IsAutomatic)) ||
         (entry.may_have_default_mode && mode == kManualMain);
}

// An activation applies the default mode to every output that has no redundant path.
void Ledger::NoteActivation() {
  if (redundant_paths_) return;
  for (int output = 1; output <= outputs_; ++output) Entry(output).may_have_default_mode = true;
}

std::optional<int> Ledger::Due(int output) const {
  const Output& entry = Entry(output);
  if (!entry.last_take_counts || entry.in_doubt) return std::nullopt;
  // What an ended session had sent may be lost, or be executed after what the next one sends.
  const bool one_session = std::ranges::all_of(entry.requests, [](const Request& request) {
    return request.session == request.client->session();
  });
  return one_session ? entry.requests.back().source : std::nullopt;
}

// Whether the request asks for what a client was told on that level.
bool Ledger::Asked(const Request& request, char level, int value) {
  return level == 'V'   ? request.source == value
         : level == 'A' ? request.mode == value
                        : request.locked == (value == kLocked);
}

// Whether something other than `request` may have given the destination that value: what it
// showed when the page began, another request, or for a mode, an automatic mode moving by itself
// or the default mode of an activation.
bool Ledger::OthersMayGive(const Output& entry, const Request& request, char level,
                           int value) const {
  if (level == 'V' && entry.settled_source == value) return true;
  if (level == 'B' && entry.settled_locked == (value == kLocked)) return true;
  if (level == 'A') {
    if (!entry.settled_mode || *entry.settled_mode == value) return true;
    if (IsAutomatic(value) && IsAutomatic(*entry.settled_mode)) return true;
    if (value == kManualMain && entry.may_have_default_mode) return true;
  }
  return std::ranges::any_of(entry.requests, [&](const Request& other) {
    return &other != &request &&
           (Asked(other, level, value) ||
            (level == 'A' && IsAutomatic(value) && other.mode && IsAutomatic(*other.mode)));
  });
}

void Ledger::NoteTold(const Client& client, int dest, char level, int value) {
  if (dest < 1 || dest > outputs_ + kMonitorDests) return;
  Output& entry = Entry(dest);
  const Time now = client.controller().scheduler().now();
  for (Request& request : entry.requests) {
    if (!Asked(request, level, value) || &client != request.client ||
        request.session != client.session()) {
      continue;
    }
    if (!request.told_at) request.told_at = now;
    if (!request.told_alone_at && !OthersMayGive(entry, request, level, value)) {
      request.told_alone_at = now;
    }
  }
}

// What an ended session had sent may be lost, or be executed after what the next one sends.
bool Ledger::Binds(const Request& request) const {
  return request.term && request.told_at && request.session == request.client->session() &&
         term_of(request.client->controller()) == request.term;
}

// TCP and a serial line deliver a connection's requests in order, and a controller executes those
// that it was asked in control in that order, as long as its term lasts. Across connections, and
// through the peer link, which may hold a take up until its frame count comes round, they may
// overtake each other.
Time Ledger::ExecutedBy(const Request& request, const Request& later) {
  const bool own = request.client == later.client && request.session == later.session &&
                   request.term && request.term == later.term;
  const Time until = own ? request.overtaken_until : request.on_its_way_until;
  return request.told_alone_at ? std::min(until, *request.told_alone_at + kLongestTransit) : until;
}

template <typename Value>
std::optional<std::string> Ledger::Breaks(int dest, std::optional<Value> Request::*level,
                                          Value value,
                                          const std::function<bool(Value, Value)>& same) const {
  // In the order they were sent, which two requests of the same moment share.
  const std::vector<Request>& requests = Entry(dest).requests;
  std::optional<size_t> last;
  for (size_t i = 0; i < requests.size(); ++i) {
    if ((requests[i].*level).has_value() && Binds(requests[i])) last = i;
  }
  if (!last) return std::nullopt;
  const Request* binding = &requests[*last];
  if (same(*(binding->*level), value)) return std::nullopt;
  for (size_t i = 0; i < requests.size(); ++i) {
    const Request& request = requests[i];
    const bool may_follow = i > *last || ExecutedBy(request, *binding) > binding->time ||
                            request.session != request.client->session();
    if (i != *last && may_follow && (request.*level).has_value() &&
        same(*(request.*level), value)) {
      return std::nullopt;
    }
  }
  std::ostringstream text;
  text << std::fixed << "at " << binding->time / 1.0s << " " << binding->client->name() << " "
       << Asks(*binding) << ", of the " << binding->client->controller().name()
       << " controller, which was in control and has kept it since, and no request that may have"
          " come after it asked for this";
  return text.str();
}

std::optional<std::string> Ledger::BreaksTake(int dest, int source) const {
  const Output& entry = Entry(dest);
  if (IsMonitor(dest) && (source == kNoSource || source == kStopped)) return std::nullopt;
  // A take of an output that may have been locked may have been refused.
  const auto lock = [](const Request& request) { return request.locked.value_or(false); };
  if (entry.settled_locked || std::ranges::any_of(entry.requests, lock)) return std::nullopt;
  return Breaks<int>(dest, &Request::source, source, std::equal_to<>());
}

std::optional<std::string> Ledger::BreaksMode(int output, int mode) const {
  if (Entry(output).may_have_default_mode && mode == kManualMain) return std::nullopt;
  return Breaks<int>(output, &Request::mode, mode, [](int asked, int shown) {
    return asked == shown || (IsAutomatic(asked) && IsAutomatic(shown));
  });
}

std::optional<std::string> Ledger::BreaksLock(int output, bool locked) const {
  return Breaks<bool>(output, &Request::locked, locked, std::equal_to<>());
}

void Ledger::Begin(HoldUps& hold_ups, Time Request::*until, Time now) {
  if (hold_ups.count++ > 0) return;
  for (Output& entry : entries_) {
    for (Request& request : entry.requests) {
      if (now < std::max(request.time + kLongestTransit, request.*until)) request.*until = kNever;
    }
  }
}

void Ledger::End(HoldUps& hold_ups, Time Request::*until, Time now, Time after) {
  hold_ups.until = std::max(hold_ups.until, now + after);
  if (--hold_ups.count > 0) return;
  for (Output& entry : entries_) {
    for (Request& request : entry.requests) {
      if (request.*until == kNever) request.*until = hold_ups.until;
    }
  }
}

void Ledger::BeginHoldUp(Time now, bool reload) {
  Begin(hold_ups_, &Request::on_its_way_until, now);
  if (reload) Begin(reloads_, &Request::overtaken_until, now);
}

void Ledger::EndHoldUp(Time now, Time after, bool reload) {
  End(hold_ups_, &Request::on_its_way_until, now, after);
  if (reload) End(reloads_, &Request::overtaken_until, now, after);
}

std::string Ledger::History(int dest) const {
  constexpr size_t kShown = 12;
  const Output& entry = Entry(dest);
  std::ostringstream text;
  text << std::fixed << "\n  " << (IsMonitor(dest) ? "monitor destination " : "output ") << dest
       << " had source " << entry.settled_source;
  if (entry.settled_mode) text << " and mode " << *entry.settled_mode;
  if (entry.settled_locked) text << ", locked";
  const size_t count = std::min(entry.requests.size(), kShown);
  for (const Request& request : std::span(entry.requests).last(count)) {
    text << "\n  " << request.time / 1.0s << " " << request.client->name() << " " << Asks(request)
         << (request.term ? ", of the controller in control" : "");
    if (request.told_at) text << ", told at " << *request.told_at / 1.0s;
  }
  return text.str();
}

// A request can wait any time behind a stalled client, so all that were made are in doubt.
void Ledger::BeginPeerLinkFault() {
  ++peer_link_faults_;
  for (Output& entry : entries_) entry.in_doubt |= !entry.requests.empty();
}

void Ledger::NoteStarting(bool peer_running) {
  if (peer_running && peer_link_faults_ == 0) return;
  for (Output& entry : entries_) {
    entry.locked_on.reset();
    entry.last_take_counts = false;
    entry.in_doubt |= peer_link_faults_ > 0;
  }
}

}  // namespace zor::test
