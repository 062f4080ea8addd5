#include "tests/faults/ledger.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace zor::test {
namespace {

bool IsAutomatic(int mode) { return mode >= kAutoMain && mode <= kAutoShadow; }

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

void Ledger::Note(int dest, const Client& client, std::optional<int> source) {
  Output& entry = Entry(dest);
  entry.requests.push_back(
      {client.controller().scheduler().now(), &client, client.session(), source});
  entry.last_take_counts = false;
  if (peer_link_faults_ > 0) entry.in_doubt = true;
}

void Ledger::NoteMode(int output, const Client& client, int mode) {
  Index(output);
  if (IsMonitor(output)) throw std::out_of_range("a monitor destination has no mode");
  Output& entry = Entry(output);
  entry.requests.push_back(
      {client.controller().scheduler().now(), &client, client.session(), std::nullopt, mode});
  if (peer_link_faults_ > 0) entry.in_doubt = true;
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

std::string Ledger::History(int dest) const {
  constexpr size_t kShown = 12;
  const Output& entry = Entry(dest);
  std::ostringstream text;
  text << std::fixed << "\n  " << (IsMonitor(dest) ? "monitor destination " : "output ") << dest
       << " had source " << entry.settled_source;
  if (entry.settled_mode) text << " and mode " << *entry.settled_mode;
  const size_t count = std::min(entry.requests.size(), kShown);
  for (const Request& request : std::span(entry.requests).last(count)) {
    text << "\n  " << request.time / 1.0s << " " << request.client->name() << " "
         << (request.source ? "takes " + std::to_string(*request.source)
             : request.mode ? "takes mode " + std::to_string(*request.mode)
                            : "locks or unlocks");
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
