/*
 * Puts a controller under watch, so that a fuzz input fails not only on a wrong answer but also on
 * a reset nobody asked for. Each check passes through WatchedRig::Require, which compares the
 * board's count of starts with the number expected and prints the console before it fails.
 * RackFuzzer builds on this: its constructor waits out start-up, and its helpers then talk to the
 * router over TCP or write to its card. The functions at the end prepare the racks it runs on.
 */
#include "tests/fuzz/watched_rig.h"

#include <algorithm>
#include <iostream>

#include "board/run_state.h"
#include "storage/filesys.h"
#include "tests/support/frame_bench.h"

namespace zor::test {

WatchedRig::WatchedRig(Firmware firmware, sim::RackOptions options)
    : KernelRig(firmware, std::move(options)) {
  RunFor(Time::zero());
}

// A reset fails the check even if `holds` is true, and its message goes before `otherwise`. Called
// without arguments, this checks for a reset alone.
void WatchedRig::Require(bool holds, std::string_view otherwise) {
  constexpr size_t kShown = 4000;  // Before and after.
  const bool reset = top().starts() != expected_starts_;
  if (holds && !reset) return;

  const std::string& text = console().text();
  // Without a panic rfind() gives npos, which is cut to the length, so the last 4000 characters
  // are shown. In a text of 10000 with the panic at 9000, the output runs from 5000 to the end.
  const size_t panic = std::min(text.rfind("panic"), text.size());
  std::cerr << "From the console:\n"
            << text.substr(panic - std::min(panic, kShown), 2 * kShown) << '\n';
  // The qualified name is needed: a plain Require would be this method again.
  test::Require(false, reset ? "the controller was reset" : otherwise);
}

void WatchedRig::Run(std::function<void()> body, Time limit) {
  Require(TryRun(std::move(body), limit), "a thread did not finish");
}

void WatchedRig::Restart() {
  PowerCycle();
  RunFor(Time::zero());
  // Counts the wanted start. Without this the next Require() would take the power cycle for a
  // reset.
  ++expected_starts_;
}

RackFuzzer::RackFuzzer(sim::RackOptions options) : rig(Firmware::kWhole, std::move(options)) {
  rig.Require(rig.console().WaitFor("mounted media cflash"), "no card was mounted");
  if (!upgradeMode) {
    rig.Require(rig.console().WaitFor("Startup sync completed"), "the router did not start");
    rig.RunFor(60s);  // Until the cards are set up and their redundancy is watched.
  }
  rig.Require(rig.RunUntil([] { return isInitDone(); }), "start-up did not end");
}

void RackFuzzer::RequireBrimal(uint16_t port) {
  // A reconfiguration that is under way may close a connection or two.
  constexpr int kTries = 10;
  bool answered = false;
  // Each try has a connection of its own, aborted before the next, and a failed one is followed by
  // a second of running time.
  for (int i = 0; i < kTries && !answered; ++i) {
    TcpClient client = peer.ConnectWhenListening(kTopAddress, port);
    client.Send("\r.#01\r");
    answered = client.WaitFor(".A\r");
    client.Abort();
    if (!answered) rig.RunFor(1s);
  }
  rig.Require(answered, "Brimal no longer answers");
}

void RackFuzzer::Reconfigure() {
  TcpClient client = peer.ConnectWhenListening(kTopAddress, kSystemBrimalPort);
  client.Send(".&RECONFIGURE\r");
  // The controller closing the connection is the sign that it has begun; only after that does an
  // answer from Brimal say anything about the new configuration.
  rig.Require(client.WaitForClose(60s), "the reconfiguration did not begin");
  RequireBrimal(kSystemBrimalPort);
}

void RackFuzzer::WriteFile(const std::string& name, std::string_view text) {
  rig.Run([&] {
    FileSysFile file;
    Require(file.create("[cflash]/" + name) == 0 &&
                file.write(text.data(), 1, text.size()) == text.size(),
            "cannot write " + name);
  });
}

sim::RackOptions UpgradeMode() {
  sim::RackOptions options = OneController();
  options.arguments = {"upgrade"};
  return options;
}

sim::RackOptions SmallSystem(const std::string& system_file) {
  sim::RackOptions options = SmallRouter();
  options.slave = false;
  options.card_files["system00.zeld"] = system_file;
  // Short files, which load quickly.
  std::string map;
  std::string names =
      "##### numSources = 36 numDestinations = 36 numLevels = 1\n"
      "object Level(1) { lN = Video }\n";
  // Numbers map onto themselves: for 5, source 5 is input 5 with the name S5, and destination 5 is
  // output 5 with the name D5. The bound must agree with the 36 in the header of the names.
  for (int i = 1; i <= 36; ++i) {
    const std::string n = std::to_string(i);
    map += "object Dst(" + n + ") { object LevelOutput(1) { OutputNumber = " + n + " } }\n" +
           "object Src(" + n + ") { object LevelInput(1) { InputNumber = " + n + " } }\n";
    names +=
        "object Src(" + n + ") { sN = S" + n + " } object Dst(" + n + ") { dN = D" + n + " }\n";
  }
  options.card_files["router00.zeld"] = map;
  // Both name files get the same text.
  options.card_files["sysnames.zeld"] = options.card_files["disnames.zeld"] = names;
  return options;
}

}  // namespace zor::test
