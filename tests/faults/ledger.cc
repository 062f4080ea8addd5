#include "tests/faults/ledger.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace zor::test {

size_t Ledger::Index(int output) const {
  if (output < 1 || output > outputs()) {
    throw std::out_of_range("the run asked its ledger about output " + std::to_string(output) +
                            ", but the frame has outputs 1 to " + std::to_string(outputs()));
  }
  return static_cast<size_t>(output);
}

void Ledger::Note(int output, const Client& client, std::optional<int> source) {
  Output& entry = Entry(output);
  entry.requests.push_back(
      {client.controller().scheduler().now(), &client, client.session(), source});
  entry.last_take_counts = false;
  if (peer_link_faults_ > 0) entry.in_doubt = true;
}

bool Ledger::Allows(int output, int source) const {
  const Output& entry = Entry(output);
  if (entry.locked_on) return source == *entry.locked_on;
  return source == entry.settled_source ||
         std::ranges::count(entry.requests, std::optional(source), &Request::source) > 0;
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

std::string Ledger::History(int output) const {
  constexpr size_t kShown = 12;
  const Output& entry = Entry(output);
  std::ostringstream text;
  text << std::fixed << "\n  output " << output << " had source " << entry.settled_source;
  const size_t count = std::min(entry.requests.size(), kShown);
  for (const Request& request : std::span(entry.requests).last(count)) {
    text << "\n  " << request.time / 1.0s << " " << request.client->name() << " "
         << (request.source ? "takes " + std::to_string(*request.source) : "locks or unlocks");
  }
  return text.str();
}

// A request can wait any time behind a stalled client, so all that were made are in doubt.
void Ledger::BeginPeerLinkFault() {
  ++peer_link_faults_;
  for (Output& entry : outputs_) entry.in_doubt |= !entry.requests.empty();
}

void Ledger::NoteStarting(bool peer_running) {
  if (peer_running && peer_link_faults_ == 0) return;
  for (Output& entry : outputs_) {
    entry.locked_on.reset();
    entry.last_take_counts = false;
    entry.in_doubt |= peer_link_faults_ > 0;
  }
}

}  // namespace zor::test
