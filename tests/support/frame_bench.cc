/*
 * Prepares racks for signal-path tests and drives them with text commands over TCP. The
 * constructor hooks a counter into the card links of the controllers; the Await methods run the
 * rack until that counter shows that enough polling sweeps have passed without a card being
 * identified. Commands then go out through the connected client, and their tallies come back on
 * it, while Trace asks the backplane what an output really shows.
 */
#include "tests/support/frame_bench.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "sim/frame/card_link.h"
#include "tests/support/ftp_user.h"

namespace zor::test {
namespace {

constexpr uint16_t kBrimalPort = 3737;
constexpr int kLastCardAddress = 0x69;
constexpr int kIdentityType = 1;

// Pads to three digits: 2 and 1 give "002,001\r", while 10000 keeps all five of its digits.
std::string Numbers(int dest, int source) {
  char text[32];
  std::snprintf(text, sizeof text, "%03d,%03d\r", dest, source);
  return text;
}

}  // namespace

sim::RackOptions SlaveRack(int controllers, sim::FrameKind frame) {
  sim::RackOptions options;
  options.slave = true;
  options.controllers = controllers;
  options.frame = frame;
  return options;
}

sim::RackOptions SmallRouter(const std::string& extra) {
  std::string file = R"(
      object RouterConfig() { InputSize = 576 OutputSize = 36 redundantXpts = 2 monitorCard = 0 }
      object SubFrame(1) {
        object XptCard(1) { Inputs = 576 } object XptCard(2) { Inputs = 576 }
        object OutputCard(1) { Outputs = 18 } object OutputCard(2) { Outputs = 18 }
      }
  )";
  // Output 2 alone names another output's number last: DST(2) gets "1,2,2,1", DST(3) gets
  // "1,2,3,3".
  for (int output = 1; output <= 36; ++output) {
    const std::string port = std::to_string(output);
    file += "object DST(" + port + ") { route = \"1,2," + port + "," + (output == 2 ? "1" : port) +
            "\" }\n";
  }
  sim::RackOptions options = SlaveRack();
  options.card_files["FrameConfig.zeld"] = file + extra;
  return options;
}

FrameBench::FrameBench(Rig& rig)
    : rig(rig), backplane(rig.rack().device<sim::Backplane>()), peer(rig) {
  // The handlers share one counter and hold it by shared_ptr, so it stays valid for them even
  // after the bench is gone.
  for (const auto& controller : rig.rack().controllers()) {
    rig.rack().device<sim::CardLink>(controller->index()).on_request =
        [sweeps = quiet_sweeps_](const sim::CardRequest& request) {
          using Kind = sim::CardRequest::Kind;
          if (request.kind == Kind::kWrite) return;
          // An identity request starts the count again; a request to the last card address of
          // frame 0 marks the end of a sweep.
          if (request.type == kIdentityType) *sweeps = 0;
          if (request.frame == 0 && request.card == kLastCardAddress) ++*sweeps;
        };
  }
  AwaitCards();
  Connect(kTopAddress);
}

// The count starts from zero here, so that quiet sweeps from before a card was swapped cannot
// satisfy the wait.
void FrameBench::AwaitCards() {
  // A swapped card is found after five missed polls, and identifying it takes four requests.
  *quiet_sweeps_ = 0;
  ASSERT_TRUE(rig.RunUntil([&] { return *quiet_sweeps_ >= 9; }, 120s, 100ms))
      << rig.console().text();
}

// Continues the count that AwaitCards began instead of restarting it: after its 9 sweeps, 97 more
// are enough.
void FrameBench::AwaitRedundancyChecks() {
  ASSERT_TRUE(rig.RunUntil([&] { return *quiet_sweeps_ >= 106; }, 120s, 100ms));
}

void FrameBench::Connect(Ipv4 controller) {
  client = peer.ConnectWhenListening(controller, kBrimalPort);
  ASSERT_TRUE(client.connected());
  rig.RunFor(100ms);
}

void FrameBench::Reconfigure(const std::string& file) {
  FtpUser ftp(rig, peer);
  ASSERT_EQ(ftp.Store("FrameConfig.zeld", file), "226 Transfer complete.");
  ASSERT_EQ(ftp.Command("SITE reconfigure"), "200 Command okay.");
}

bool FrameBench::Tallies(int dest, int source, char level, Time limit) {
  return client.WaitFor(std::string(".U") + level + Numbers(dest, source), limit);
}

// Old text is dropped first, so that an earlier tally cannot pass for this one. kNoSource goes out
// as source 0, but the tally is expected to say 10000.
void FrameBench::Take(int dest, int source, char level) {
  client.TakeAll();
  client.Send(std::string(".S") + level + Numbers(dest, source == kNoSource ? 0 : source));
  EXPECT_TRUE(Tallies(dest, source, level)) << level << ' ' << dest << ',' << source;
  rig.RunFor(2ms);  // The last packet may still be on its way to the cards.
}

// Sends the whole batch before it waits, and then only for the last tally: {5, 7} sends 001,005
// and 002,007 and waits for the second. The list must not be empty, because back() is read.
void FrameBench::TakeAll(const std::vector<int>& sources) {
  client.TakeAll();
  for (size_t i = 0; i < sources.size(); ++i) client.Send(".SV" + Numbers(i + 1, sources[i]));
  EXPECT_TRUE(Tallies(sources.size(), sources.back(), 'V', 60s));
  rig.RunFor(100ms);
}

// The answer ".AV012,005\r" gives 5, as stoi skips leading zeros and stops at the return. No
// answer gives -1.
int FrameBench::Interrogate(int dest, char level) {
  client.TakeAll();
  client.Send(std::string(".I") + level + std::to_string(dest) + "\r");
  if (!client.WaitFor(std::string(".A") + level) || !client.WaitFor(",")) return -1;
  return std::stoi(client.ReadUntil("\r"));
}

std::vector<int> FrameBench::TraceAll(size_t outputs) const {
  std::vector<int> inputs(outputs);
  for (size_t i = 0; i < outputs; ++i) inputs[i] = Trace(i + 1);
  return inputs;
}

}  // namespace zor::test
