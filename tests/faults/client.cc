/*
 * Plays a control system that talks to one controller over TCP or the serial port S5. Poll feeds
 * what TCP has received to Hear, while serial bytes arrive through a callback; Hear cuts the
 * stream into lines, and HearLine updates the maps and calls the hooks. Whatever ends a connection
 * goes through EndSession, which forgets all that was learnt, and the next Connect asks for it
 * again.
 */
#include "tests/faults/client.h"

#include <cstdio>
#include <utility>

#include "tests/support/router_desk.h"

namespace zor::test {
namespace {

constexpr Time kRetryPeriod = 3s;
constexpr int kListLength = 8;
// Once, lists ended at destination 1728, before the monitor destinations of the full frame.
constexpr int kLongestList = 1728;

}  // namespace

Client::Client(sim::Controller& controller, NetPeer& workstation, uint16_t port, int outputs)
    : controller_(controller), workstation_(workstation), port_(port), outputs_(outputs) {
  if (is_serial())
    controller.serial("S5").OnOutput([this](ByteSpan bytes) { Hear(AsText(bytes)); });
}

std::string Client::name() const {
  return controller_.name() + ":" + (is_serial() ? "S5" : std::to_string(port_));
}

bool Client::on_system_controller() const {
  return !is_serial() && port_ != kBrimalPort1 && port_ != kBrimalPort2;
}

void Client::Stall(size_t room) {
  tcp_.Stall(room);
  stalled_ = !is_serial();
}

void Client::Resume() {
  tcp_.Resume();
  if (std::exchange(stalled_, false)) resumed_at_ = now();
}

bool Client::MayLag(Time catch_up) const {
  return stalled_ || (resumed_at_ && now() - *resumed_at_ < catch_up);
}

void Client::Poll() {
  if (is_serial()) return;
  // Bytes that came before a close are heard first, so that the hooks still learn of them;
  // EndSession then empties the maps.
  Hear(tcp_.TakeAll());
  if (open_ && tcp_.closed()) {
    tcp_.Close();
    EndSession();
  }
  if (!open_ && now() >= next_attempt_) Connect();
}

void Client::Connect() {
  const bool top = controller_.position() == Position::kTop;
  tcp_ = workstation_.BeginConnect(top ? kTopAddress : kBottomAddress, port_);
  open_ = true;
  // Counted from the start of this attempt: a connection that lived 10 s is replaced in the Poll
  // that finds it closed, while one that closed after 1 s waits 2 s more.
  next_attempt_ = now() + kRetryPeriod;

  std::string questions;
  if (on_system_controller()) {
    questions = ".IV1-" + std::to_string(outputs_) + "\r";
  } else {
    for (int dest = 1; dest <= outputs_; dest += kListLength) {
      questions += ".LV" + std::to_string(dest) + ",-\r.LA" + std::to_string(dest) + ",-\r";
    }
    questions += AskMonitors();
  }
  for (int dest = 1; dest <= kLockable; ++dest) questions += ".BI" + std::to_string(dest) + "\r";
  tcp_.Send(questions);
}

std::string Client::AskMonitors() {
  std::string questions;
  const int last = outputs_ + sim::Backplane::kMonitorDests;
  if (outputs_ > kLongestList) {
    for (int dest = outputs_ + 1; dest <= last; dest += kListLength) {
      questions += ".LV" + std::to_string(dest) + ",-\r";
      ++lists_unanswered_;
    }
  }
  for (int dest = outputs_ + 1; dest <= last; ++dest)
    questions += ".IV" + std::to_string(dest) + "\r";
  return questions;
}

bool Client::HearEmptyList(std::string_view text) {
  if (lists_unanswered_ == 0) return false;
  int dest = 0;
  if (text == ".A" ||
      (std::sscanf(std::string(text).c_str(), ".AV%d", &dest) == 1 && dest > kLongestList)) {
    // An answer that names a destination above 1728 settles one list too, but still returns false,
    // so that HearLine goes on to read its routes.
    --lists_unanswered_;
  }
  return text == ".A";
}

void Client::EndSession() {
  open_ = false;
  // A count left over would make HearEmptyList swallow the answer to a ping on the next
  // connection.
  lists_unanswered_ = 0;
  ++session_;
  line_.clear();
  sources_.clear();
  modes_.clear();
  locks_.clear();
}

bool Client::Send(const std::string& line) {
  if (is_serial()) {
    if (!controller_.powered()) return false;
    controller_.serial("S5").Send(AsBytes(line + '\r'));
  } else {
    if (!open_ || !tcp_.connected()) return false;
    tcp_.Send(line + '\r');
  }
  return true;
}

void Client::Ping() {
  // Cleared even if Send fails, so a client without a connection counts as not having answered.
  ping_answered_ = false;
  Send(".#01");
}

void Client::Drop(std::string_view fragment, bool reset) {
  if (!open_ || !tcp_.connected()) return;
  tcp_.Send(fragment);
  // There is room for one abandoned connection, so an earlier one is aborted before this one takes
  // its place.
  abandoned_.Abort();
  abandoned_ = std::exchange(tcp_, {});
  if (reset) abandoned_.Abort();
  EndSession();
}

void Client::CloseDropped() {
  abandoned_.Resume();
  abandoned_.Close();
}

void Client::NotePowerLoss() {
  tcp_.Abort();
  tcp_ = {};
  abandoned_.Abort();
  EndSession();
}

void Client::Hear(std::string_view text) {
  for (const char c : text) {
    if (c != '\r') {
      line_ += c;
      continue;
    }
    HearLine(line_.c_str());
    line_.clear();
  }
}

void Client::HearLine(const char* line) {
  const std::string_view text = line;
  if (HearEmptyList(text)) return;
  if (text == ".A") {
    ping_answered_ = true;
    return;
  }
  // A bare ".A" does not get this far, so answers to pings do not count as tallies, while answers
  // about locks and routes do.
  last_tally_ = now();
  int dest = 0;
  int value = 0;
  if (std::sscanf(line, ".BA%d,%d", &dest, &value) == 2) {
    locks_[dest] = value;
    if (told) told(*this, dest, 'B', value);
  }
  if (!text.starts_with(".U") && !text.starts_with(".A")) return;
  if (text.starts_with(".AV") && !on_system_controller()) last_route_answer_ = now();
  // Tallies and answers, such as ".UVA001,002" or ".AV009,002V010,004", on levels V and A.
  const int last_dest = outputs_ + (tells_every_level() ? sim::Backplane::kMonitorDests : 0);
  // Skips ".U" or ".A", then takes one group at a time. In "V009,002V010,004" there is 1 letter
  // and %n gives 7, so `at` moves 8 characters on to "V010,004"; at the end of the line nothing is
  // left and the loop returns.
  for (const char* at = line + 2;;) {
    const std::string_view rest = at;
    const size_t letters = rest.find_first_not_of("VA");
    int length = 0;
    if (letters == 0 || letters == std::string_view::npos ||
        std::sscanf(at + letters, "%d,%d%n", &dest, &value, &length) != 2) {
      return;
    }
    const std::string_view levels = rest.substr(0, letters);
    if (levels.find('V') != std::string_view::npos && dest <= last_dest) {
      if (told) told(*this, dest, 'V', value);
      if (told_source) told_source(*this, dest, value, text.starts_with(".U"));
      sources_[dest] = value;
    }
    if (levels.find('A') != std::string_view::npos && dest <= outputs_) {
      modes_[dest] = value;
      if (told) told(*this, dest, 'A', value);
    }
    at += letters + length;
  }
}

}  // namespace zor::test
