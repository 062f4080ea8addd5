// The record of the card links that `run --card-log` writes.
#include "sim/host/card_link_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/frame_bench.h"

namespace zor::test {
namespace {

struct Line {
  double time;
  std::string direction, link, frame, card, slot, hex, summary;
};

std::vector<Line> ReadLog(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::vector<Line> lines;
  std::string text;
  while (std::getline(file, text)) {
    std::istringstream fields(text);
    Line& line = lines.emplace_back();
    fields >> line.time >> line.direction >> line.link >> line.frame >> line.card >> line.slot >>
        line.hex >> std::ws;
    std::getline(fields, line.summary);
    EXPECT_FALSE(line.summary.empty()) << text;
  }
  return lines;
}

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(std::stoi(hex.substr(i, 2), 0, 16));
  return bytes;
}

double Seconds(Time time) { return std::chrono::duration<double>(time).count(); }

// The crosspoint lines of a link that carry `dest` from `source`, as the link numbers them.
std::vector<Line> Carrying(const std::vector<Line>& lines, const std::string& link, int dest,
                           int source) {
  const std::string pair = " " + std::to_string(dest) + "<" + std::to_string(source);
  std::vector<Line> found;
  for (const Line& line : lines) {
    if (line.link == link && line.direction == "to-card" &&
        line.summary.starts_with("crosspoints") && Contains(line.summary + " ", pair + " ")) {
      found.push_back(line);
    }
  }
  return found;
}

// What the cards were asked on a link, and when: the run's own account.
using Requests = std::vector<std::tuple<Time, sim::CardRequest::Kind, int, int>>;

TEST(CardLinkLog, ShowsEachTakeOnItsLinkAndEveryAnswerAfterItsRequest) {
  TemporaryFolder folder;
  const auto path = folder.path() / "cards";
  sim::RackOptions options = SmallRouter();
  options.controllers = 2;
  Rig rig(options);
  std::optional<sim::CardLinkLog> log(std::in_place, path, rig.rack());
  FrameBench frame(rig);

  // Output 5 from input 9: destination 4 and source 8 on the link, which counts from 0.
  const Time top_sent = rig.now();
  frame.Take(5, 9);
  const Time top_told = rig.now();
  rig.RunFor(1s);

  rig.Control("power off top");
  frame.AwaitCards();
  frame.Connect(kBottomAddress);
  const Time bottom_sent = rig.now();
  frame.Take(6, 11);
  const Time bottom_told = rig.now();
  rig.RunFor(100ms);
  log.reset();  // Flushes.

  const std::vector<Line> lines = ReadLog(path);
  ASSERT_GT(lines.size(), 1000u);
  const std::vector<Line> top_take = Carrying(lines, "top", 4, 8);
  ASSERT_EQ(top_take.size(), 1u);
  EXPECT_GT(top_take[0].time, Seconds(top_sent));
  EXPECT_LT(top_take[0].time, Seconds(top_told));
  EXPECT_EQ(std::tie(top_take[0].frame, top_take[0].card, top_take[0].slot),
            std::tuple("0", "all", "all"));
  // The bytes are those that the cards took.
  sim::CardRequestReader reader;
  std::optional<sim::CardRequest> request;
  for (const uint8_t byte : FromHex(top_take[0].hex)) request = reader.Feed(byte);
  ASSERT_TRUE(request);
  EXPECT_TRUE(std::ranges::count(request->crosspoints, std::pair(4, 8)) == 1);

  // The bottom, in control now, sets the cards up anew, the take of output 5 among the rest.
  const std::vector<Line> bottom_take = Carrying(lines, "bottom", 5, 10);
  ASSERT_EQ(bottom_take.size(), 1u);
  EXPECT_GT(bottom_take[0].time, Seconds(bottom_sent));
  EXPECT_LT(bottom_take[0].time, Seconds(bottom_told));
  EXPECT_FALSE(Carrying(lines, "bottom", 4, 8).empty());
  EXPECT_TRUE(Carrying(lines, "top", 5, 10).empty());

  // Lines come in the order of time. A sound card answers its own request at once, with its own
  // address and from its own slot; nothing answers what is meant for every card.
  std::map<std::string, int> answered_slots;
  for (size_t i = 1; i < lines.size(); ++i) {
    const Line& line = lines[i];
    ASSERT_GE(line.time, lines[i - 1].time);
    if (line.direction != "from-card") continue;
    const Line& asked = lines[i - 1];
    EXPECT_EQ(std::tie(asked.direction, asked.link, asked.frame, asked.card, asked.time),
              std::tie("to-card", line.link, line.frame, line.card, line.time))
        << line.hex;
    EXPECT_NE(line.card, "all");
    ASSERT_NE(frame.backplane.CardIn(std::stoi(line.slot)), nullptr) << line.slot;
    ++answered_slots[line.link + " " + line.card + " " + line.slot];
    const std::string kind = asked.summary.starts_with("read") ? "registers" : asked.summary;
    EXPECT_TRUE(line.summary.starts_with(kind)) << asked.summary << " / " << line.summary;
  }
  // Both controllers heard from the output card in slot 1 and the crosspoint cards in 65 to 68.
  for (const std::string link : {"top", "bottom"}) {
    for (const std::string card : {"0x20 1", "0x60 65", "0x61 66", "0x62 67", "0x63 68"}) {
      EXPECT_GT(answered_slots[link + " " + card], 0) << link << " " << card;
    }
  }
}

// Two racks, one of them logged, with a babbling card and a slow one, ask the cards the same.
TEST(CardLinkLog, LeavesTheRunAsItIsAndKeepsWhatNoPacketHolds) {
  TemporaryFolder folder;
  const auto path = folder.path() / "cards";
  const auto run = [&](bool logged) {
    sim::RackOptions options = SmallRouter();
    options.controllers = 2;
    Rig rig(options);
    std::optional<sim::CardLinkLog> log;
    if (logged) log.emplace(path, rig.rack());
    Requests requests;
    for (const auto& controller : rig.rack().controllers()) {
      rig.rack().device<sim::CardLink>(controller->index()).on_request =
          [&](const sim::CardRequest& request) {
            requests.emplace_back(rig.now(), request.kind, request.frame, request.card);
          };
    }
    rig.Control("card 1 babbling");
    rig.Control("card 65 slow");
    rig.RunFor(40s);
    return std::pair(requests, rig.console().text());
  };
  const auto plain = run(false);
  const auto logged = run(true);
  EXPECT_GT(plain.first.size(), 1000u);
  EXPECT_TRUE(plain == logged);

  const std::vector<Line> lines = ReadLog(path);
  int stray = 0, late = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (line.summary == "stray") {
      ++stray;
      EXPECT_EQ(std::tie(line.direction, line.frame, line.card, line.slot),
                std::tie("from-card", "-", "-", "-"));
    }
    if (line.direction == "from-card" && line.slot == "65") {
      late += lines[i - 1].direction != "to-card" || lines[i - 1].time < line.time;
    }
  }
  EXPECT_GT(stray, 0);
  EXPECT_GT(late, 0);
}

}  // namespace
}  // namespace zor::test
