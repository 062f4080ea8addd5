/*
 * Builds a rack and its clients from a seed, and keeps a picture of the controllers drawn from
 * what an operator could see: answers to interrogations, an LED and console lines. The picture
 * lies in arrays by controller index, which power-on and power-off reset in part. A timer samples
 * who is in control, while starts, consoles and delayed actions move on only when the run calls
 * for them. What is found goes to the ledger as terms, activations and hold-ups, and to whoever
 * listens for set-ups.
 */
#include "tests/faults/station.h"

#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

#include "sim/board/fpga.h"

namespace zor::test {
namespace {

// 2^32 ms are about 49.7 days. At half of that a signed 32-bit count turns negative.
constexpr Time kMillisecondWrap = std::chrono::milliseconds(int64_t{1} << 32);
constexpr Time kQuestionPeriod = 1s;
// LED 2 follows a change of control within a tick of the front panel, 5 ms.
constexpr Time kControlSample = 10ms;
constexpr int kInControlLed = 2;
constexpr int kHighestSource = 1024;
constexpr int kBandWidth = 16;

struct Size {
  int inputs;
  int outputs;
};
Size SizeOf(sim::FrameKind frame) {
  return frame == sim::FrameKind::kFull ? Size{1152, 1728} : Size{576, 576};
}

// Counted down from the highest input that operators take. Bands 0 and 1 are 561 to 576 and 545 to
// 560 on the single frame, 1009 to 1024 and 993 to 1008 on the full one.
Station::Band BandOf(sim::FrameKind frame, int band) {
  const int last = std::min(SizeOf(frame).inputs, kHighestSource) - band * kBandWidth;
  return {last - kBandWidth + 1, last};
}

std::string MapFile(sim::FrameKind frame, int band) {
  const Station::Band left_out = BandOf(frame, band);
  std::string file = "object KnownDestOutputs() {\n";
  for (int n = 1; n <= SizeOf(frame).outputs; ++n) {
    file += "  object Dst(" + std::to_string(n) +
            ") { object LevelOutput(1) { OutputNumber = " + std::to_string(n) + " } }\n";
  }
  file += "}\n\nobject KnownSourceInputs() {\n";
  for (int n = 1; n <= SizeOf(frame).inputs; ++n) {
    // Only the band is left out: the full frame's inputs above 1024 are mapped, though no operator
    // takes them.
    if (n >= left_out.first && n <= left_out.last) continue;
    file += "  object Src(" + std::to_string(n) +
            ") { object LevelInput(1) { InputNumber = " + std::to_string(n) + " } }\n";
  }
  return file + "}\n";
}

// The seed's two lowest bits choose the rack: 0 is a single frame in master mode, 1 a full one,
// and 2 and 3 are the same in slave mode.
sim::RackOptions OptionsFor(uint64_t seed, sim::Random& random) {
  sim::RackOptions options;
  options.seed = seed;
  options.frame = seed % 2 == 0 ? sim::FrameKind::kSingle : sim::FrameKind::kFull;
  options.slave = seed / 2 % 2 == 1;
  options.card_files["FrameConfig.zeld"] = FrameConfig(options.frame, true);
  // The millisecond count wraps within the first 100 seconds of the run.
  options.time_base_start = kMillisecondWrap - random.Below(100'000) * 1ms;
  // Must leave out the same band that map_band starts with.
  if (!options.slave) options.card_files["router00.zeld"] = MapFile(options.frame, 0);
  return options;
}

}  // namespace

std::string Seconds(Time time) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1Lf s", time / 1.0s);
  return text;
}

Station::Station(uint64_t seed)
    : random(seed, "fault run"),
      rig(Firmware::kWhole, OptionsFor(seed, random)),
      control_timer_(rig.scheduler(), [this] {
        FollowControl();
        control_timer_.StartAfter(kControlSample);
      }) {
  sources_ = std::min(desk.backplane().inputs(), kHighestSource);
  ledger.term_of = [this](const sim::Controller& controller) { return Term(controller); };
  control_timer_.StartAfter(kControlSample);
  const std::vector<uint16_t> ports =
      options().slave ? std::vector{kBrimalPort1, kBrimalPort2, Client::kSerialPort}
                      : std::vector<uint16_t>{kBrimalPort1, kBrimalPort2, 25, 4000, 4001};
  for (const auto& controller : rig.rack().controllers()) {
    for (const uint16_t port : ports) {
      clients.emplace_back(*controller, desk.workstation(), port, ledger.outputs());
      clients.back().told = [this](const Client& client, int dest, char level, int value) {
        ledger.NoteTold(client, dest, level, value);
      };
    }
  }
}

Station::Band Station::UnmappedBand(int band) { return BandOf(options().frame, band); }

std::string Station::RouterMap(int band) { return MapFile(options().frame, band); }

bool Station::MayBeUnmapped(int input) {
  if (!options().slave) {
    for (int band = 0; band < 2; ++band) {
      const Band left_out = UnmappedBand(band);
      // On the single frame this covers 561 to 576 at first, and 545 to 576 once the map has
      // changed.
      if ((band == map_band || map_changed) && input >= left_out.first && input <= left_out.last) {
        return true;
      }
    }
  }
  return false;
}

std::string Station::DescribeCounts() const {
  std::string text;
  for (const auto& [kind, count] : counts_) {
    text += (text.empty() ? "" : "; ") + kind + ": " + std::to_string(count);
  }
  return "upsets that make a set-up hard: " + (text.empty() ? "none" : text);
}

void Station::Log(const std::string& text) {
  std::printf("%9.4Lf %s\n", rig.now() / 1.0s, text.c_str());
  // Flushed line by line, so that the diary is complete up to the point where a run breaks off.
  std::fflush(stdout);
}

void Station::PowerOn(sim::Controller& controller) {
  if (controller.powered()) return;
  // The mark is 0, 2^31 or 2^32 ms, and the start lies up to two minutes before it. Before 0 there
  // is nothing, so the first mark gives 0 itself. This has to be set before the power comes on.
  const Time mark = Pick(0, 2) * (kMillisecondWrap / 2);
  controller.boot().time_base_start = std::max(Time::zero(), mark - Pick(0, 120'000) * 1ms);
  controller.PowerOn();
  rig.RunFor(Time::zero());
  ++starts_[controller.index()];
  started_at_[controller.index()] = rig.now();
  running_[controller.index()] = false;
  // The first question is due at once, at the next FollowStarts.
  next_question_[controller.index()] = rig.now();
}

void Station::ReadConsoles() {
  static constexpr std::string_view kLoading = "Loading file [cflash]/FrameConfig.zeld";
  static constexpr std::string_view kActivated = "activated ";
  for (const auto& controller : rig.rack().controllers()) {
    Configuration& configuration = configurations_[controller->index()];
    const std::string& text = rig.console(controller->position()).text();
    // Takes whole lines only. A line still without its end stays unread, and the next call finds
    // it complete.
    for (size_t end; (end = text.find('\n', configuration.read)) != std::string::npos;
         configuration.read = end + 1) {
      std::string_view line =
          std::string_view(text).substr(configuration.read, end - configuration.read);
      // The console ends its lines with CR LF, and may put a CR before a line too.
      while (!line.empty() && line.front() == '\r') line.remove_prefix(1);
      while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.starts_with(kLoading)) {
        configuration.loaded = true;
      } else if (line.starts_with(kActivated) && line.ends_with(" config")) {
        configuration.loaded = false;
        configuration.activated = rig.now();
        ledger.NoteActivation();
        // As a start does, before the controller has started.
        if (IsRunning(*controller)) NoteSetUp("an activation");
      }
    }
  }
  const bool reconfiguring = IsReconfiguring(rig.top()) || IsReconfiguring(rig.bottom());
  // The ledger hears only of changes, and both controllers share one hold-up, which lasts until
  // neither reconfigures. Part of that is a matter of time, so this must run even when the
  // consoles have printed nothing.
  if (reconfiguring != std::exchange(reconfiguring_, reconfiguring)) {
    reconfiguring ? ledger.BeginHoldUp(rig.now(), true)
                  : ledger.EndHoldUp(rig.now(), kShortHoldUp, true);
  }
}

void Station::FollowControl() {
  for (const auto& controller : rig.rack().controllers()) {
    const int index = controller->index();
    // The LED counts only once the controller has started; until then it is taken as dark.
    const bool lit = IsRunning(*controller) && controller->device<sim::Fpga>().led(kInControlLed);
    // The number rises when control is lost, so it stays the same throughout a term: the first is
    // 0, the next 1.
    if (in_control_[index] && !lit) ++terms_[index];
    in_control_[index] = lit;
  }
  // A controller that loses control soon after a card's trouble may not have set it up again.
  if (!in_control_[0] && !in_control_[1] && CardTroubleSince(rig.now() - kCardRecovery)) {
    unattended_trouble_ = true;
  }
  // Whoever gains control next meets the cards as the trouble left them, so recovery is timed from
  // here.
  if (unattended_trouble_ && (in_control_[0] || in_control_[1])) {
    unattended_trouble_ = false;
    unattended_trouble_met_at_ = rig.now();
  }
  const bool both = in_control_[0] && in_control_[1];
  if (both && !split_began_) {
    split_began_ = rig.now();
    ++splits_;
    Log("both controllers are in control");
  } else if (!both && split_began_) {
    // The length of a split is added when it ends; until then only its number has been counted.
    split_time_ += rig.now() - *split_began_;
    Log("both controllers were in control for " + Seconds(rig.now() - *split_began_));
    split_began_.reset();
  }
}

void Station::NoteCardTrouble() {
  // Noted before control is looked at, so that trouble that begins or ends while nobody is in
  // control is seen at once.
  card_trouble_at_ = rig.now();
  FollowControl();
}

std::optional<int> Station::Term(const sim::Controller& controller) {
  // Samples first, as the timer's last look may be 10 ms old.
  FollowControl();
  const int index = controller.index();
  return in_control_[index] ? std::optional(terms_[index]) : std::nullopt;
}

std::string Station::DescribeSplits() const {
  return "both controllers were in control " + std::to_string(splits_) + " times, for " +
         Seconds(split_time_) + " in all";
}

bool Station::IsReconfiguring(const sim::Controller& controller) {
  // The standby realigns some 4 s after an activation on either controller.
  constexpr Time kRealignment = 6s;
  const Configuration& configuration = configurations_[controller.index()];
  // After an activation at 100 s this holds until 106 s. A controller that is off does not count.
  return controller.powered() &&
         (configuration.loaded || rig.now() - configuration.activated < kRealignment);
}

void Station::PowerOff(sim::Controller& controller) {
  // A configuration that was loaded but not activated is lost with the power. Left set, it would
  // hold the requests up again from the next power-on.
  configurations_[controller.index()].loaded = false;
  controller.PowerOff();
  running_[controller.index()] = false;
  // Has to follow the change of running_, so that the term ends now and not at a later sample.
  FollowControl();
  for (Client& client : clients) {
    if (&client.controller() == &controller) client.NotePowerLoss();
  }
}

bool Station::IsRunning(const sim::Controller& controller) const {
  return controller.powered() && running_[controller.index()];
}

// A start can take much longer than usual: a reload asked for while the first configuration waits
// for the peer's agreement begins that wait again. Only an answer heard since power-on counts.
void Station::FollowStarts() {
  for (const auto& controller : rig.rack().controllers()) {
    const int index = controller->index();
    if (!controller->powered() || running_[index]) continue;
    std::vector<Client*> router_ports;
    for (Client& client : clients) {
      if (&client.controller() != controller.get() || client.on_system_controller()) continue;
      router_ports.push_back(&client);
      // One answer from any of these ports is enough, but it must be later than the power-on: an
      // older one belongs to the run before.
      running_[index] |= client.last_route_answer() > started_at_[index];
    }
    if (running_[index]) {
      Log(controller->name() + " has started, " + TimeOn(*controller) + " after power-on");
      // The controller in control sets the cards up again once after its peer restarts.
      if (Term(PeerOf(*controller))) NoteSetUp("a peer's restart");
    } else if (rig.now() >= next_question_[index]) {
      for (Client* client : router_ports) client->Send(".IV1");
      next_question_[index] = rig.now() + kQuestionPeriod;
    }
  }
}

std::string Station::DescribeStart(const sim::Controller& controller) {
  if (!controller.powered()) return "the " + controller.name() + " controller is off";
  if (IsRunning(controller)) return "the " + controller.name() + " controller is running";
  return "the " + controller.name() + " controller is still starting: in the " +
         TimeOn(controller) + " since power-on, its router ports have answered no interrogation";
}

std::string Station::TimeOn(const sim::Controller& controller) {
  return Seconds(rig.now() - started_at_[controller.index()]);
}

Time Station::PickTime(Time shortest, Time longest) {
  constexpr int kSteps = 1'000'000;
  // The shortest time is a divisor and must be above zero. Equal steps of the draw multiply the
  // time by equal factors: from 1 s to 100 s, the middle draw gives 10 s.
  const double ratio = 1.0 * longest / shortest;
  return std::chrono::round<Time>(shortest * std::pow(ratio, 1.0 * Pick(0, kSteps) / kSteps));
}

}  // namespace zor::test

namespace zor::test {

void Station::RunLater() {
  while (!later_.empty() && later_.begin()->first <= rig.now()) {
    // The action is taken out of the map before it runs, so it may call Later itself. What it adds
    // runs in this same loop if it is already due.
    later_.extract(later_.begin()).mapped()();
  }
}

}  // namespace zor::test
