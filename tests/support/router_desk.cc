/*
 * Watches what each controller sends over its card link and judges from that alone who drives the
 * cards and whether they have settled. The constructor hangs a handler on every link, which stamps
 * requests with the rig's virtual time and logs the switches. IsDriving, DrivingSince, Unsettled
 * and WaitUntilSettled work from those stamps, so their answers change only as the rig runs. The
 * rest prepares rack options, config text and Brimal exchanges for the tests.
 */
#include "tests/support/router_desk.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "sim/frame/card_link.h"
#include "sim/frame/frame_config_file.h"
#include "sim/frame/video_references.h"

namespace zor::test {
namespace {

// Longer than a re-take can wait for its frame.
constexpr Time kQuietTime = 1500ms;
// A link that has been silent for this long or longer counts as not driven, and its next request
// starts a new driving period.
constexpr Time kLongestPollGap = 100ms;

// Written at every poll of a crosspoint card.
constexpr int kPartnerStatusRegister = 35;

}  // namespace

sim::RackOptions SlavePair(sim::FrameKind frame) {
  sim::RackOptions options;
  options.slave = true;
  options.frame = frame;
  return options;
}

sim::RackOptions LoneSlave(sim::FrameKind frame) {
  sim::RackOptions options = SlavePair(frame);
  options.controllers = 1;
  return options;
}

std::string FrameConfig(sim::FrameKind frame, bool mixed_references) {
  const std::string file = sim::FrameConfigFile(frame == sim::FrameKind::kFull ? 2 : 1);
  return !mixed_references ? file : file + R"(
    object Exception(1) {
      exceptionType = "Timing Plane"
      exceptionValue = 2
      exceptionOutputStart = 289
      exceptionOutputStop = 576
    })";
}

std::map<int, int> VideoTallies(std::string_view text) {
  std::map<int, int> sources;
  // Skips any run of 'A' after ".UV", so ".UVAA5,12" and a CR give sources[5] = 12. A later tally
  // for the same destination overwrites an earlier one.
  for (size_t at = 0; (at = text.find(".UV", at)) != std::string_view::npos;) {
    at = std::min(text.find_first_not_of('A', at + 3), text.size());
    const std::string numbers(text.substr(at, text.find('\r', at) - at));
    int dest = 0;
    int source = 0;
    if (std::sscanf(numbers.c_str(), "%d,%d", &dest, &source) == 2) sources[dest] = source;
  }
  return sources;
}

RouterDesk::RouterDesk(Rig& rig) : rig_(rig), workstation_(rig) {
  using Kind = sim::CardRequest::Kind;
  for (size_t link = 0; link < rig.rack().controllers().size(); ++link) {
    rig.rack().device<sim::CardLink>(link).on_request = [this, link](const auto& request) {
      // Must come before last_request_ is renewed: afterwards IsDriving would be true at once, and
      // the start of a new period would go unrecorded.
      if (!IsDriving(static_cast<Position>(link))) first_request_[link] = rig_.now();
      last_request_[link] = rig_.now();
      // Counting the status register as a setting would renew last_set_up_ at every poll, and the
      // quiet time could not pass.
      if (request.kind == Kind::kCrosspoints ||
          (request.kind == Kind::kWrite && request.type != kPartnerStatusRegister)) {
        last_set_up_ = rig_.now();
      }
      for (const auto& [dest, source] : request.crosspoints) {
        switches_.push_back({rig_.now(), static_cast<Position>(link), dest + 1, source + 1});
      }
    };
  }
}

RouterDesk::~RouterDesk() {
  // The handlers hold `this`, and the rack outlives the desk.
  for (size_t link = 0; link < rig_.rack().controllers().size(); ++link) {
    rig_.rack().device<sim::CardLink>(link).on_request = nullptr;
  }
}

bool RouterDesk::IsDriving(Position position) const {
  const std::optional<Time>& last = last_request_[static_cast<size_t>(position)];
  return last && rig_.now() - *last < kLongestPollGap;
}

std::optional<Time> RouterDesk::DrivingSince(Position position) const {
  if (!IsDriving(position)) return std::nullopt;
  return first_request_[static_cast<size_t>(position)];
}

std::optional<std::string> RouterDesk::Unsettled(Time since) const {
  const bool top_drives = IsDriving(Position::kTop);
  // Equal answers mean both or neither; past this point exactly one drives, so DrivingSince has a
  // value for it.
  if (top_drives == IsDriving(Position::kBottom)) {
    return top_drives ? "both controllers drive the cards" : "neither controller drives the cards";
  }
  // One that has only just gained control has yet to set the cards up from its table.
  const Position driver = top_drives ? Position::kTop : Position::kBottom;
  if (DrivingSince(driver) > since) {
    return std::string(top_drives ? "the top" : "the bottom") +
           " controller has only begun to drive the cards";
  }
  if (last_set_up_ > since) return "cards are being set up";
  return std::nullopt;
}

bool RouterDesk::WaitUntilSettled(Time limit) {
  const auto driven = [&] { return IsDriving(Position::kTop) || IsDriving(Position::kBottom); };
  const Time end = rig_.now() + limit;
  if (!rig_.RunUntil(driven, limit, 50ms)) return false;
  // Starts the quiet time afresh, so a full kQuietTime must pass even if no card is set up
  // meanwhile.
  last_set_up_ = rig_.now();
  // Both waits share one limit: if the first used 20 s of 120 s, this one gets 100 s.
  const bool settled = rig_.RunUntil(
      [&] { return driven() && rig_.now() - last_set_up_ > kQuietTime; }, end - rig_.now(), 50ms);
  switches_.clear();
  return settled;
}

TcpClient RouterDesk::Connect(Position position, uint16_t port) {
  TcpClient client = workstation_.ConnectWhenListening(
      position == Position::kTop ? kTopAddress : kBottomAddress, port);
  EXPECT_TRUE(client.connected());
  rig_.RunFor(5ms);
  return client;
}

std::string RouterDesk::Ask(TcpClient& client, std::string_view line) {
  client.Send(std::string(line) + '\r');
  std::string answer = client.ReadUntil("\r");
  // Without a CR the read fell short, and what did arrive is returned as it is.
  if (answer.ends_with('\r')) answer.pop_back();
  return answer;
}

void RouterDesk::RunToStartOfFrame() {
  const sim::FrameClock& clock = rig_.rack().device<sim::VideoReferences>().ref50;
  const int64_t frame = clock.frames();
  // The default step is 1 ms, so the change is noticed up to 1 ms after the pulse.
  EXPECT_TRUE(rig_.RunUntil([&] { return clock.frames() != frame; }));
  rig_.RunFor(1ms);
}

}  // namespace zor::test
