// Vorda lines of a running controller, in each of its roles. A message is a frame, which gets its
// count and checksum, or noise.

#include <deque>

#include "tests/fuzz/watched_rig.h"
#include "tests/support/frame_bench.h"
#include "tests/support/vorda_wire.h"

namespace zor::test {
namespace {

constexpr uint8_t kNoise = 0xff;  // In place of a command.
constexpr uint8_t kAck = 4;
constexpr uint8_t kOffPoll = 6;
constexpr uint8_t kOnPoll = 7;
constexpr size_t kMaxData = 252;

// Both leading bytes are taken before the noise test, so the address byte is spent in either case.
// The input bytes 07 00 become a poll of address 0 without data, and anything past the 252nd data
// byte is left out.
std::vector<uint8_t> Encode(Input message) {
  const uint8_t command = message.Byte();
  const uint8_t address = message.Byte();
  const std::string text = message.Take(kMaxData);
  std::vector<uint8_t> data(text.begin(), text.end());
  // Noise goes out bare: ff 00 fd 02 07 09 puts only fd 02 07 09 on the line.
  if (command == kNoise) return data;
  // The start byte follows from the length alone: 10 data bytes give 0xfc, 252 give 0xfe, and
  // other lengths pass 0. The seed of command 9 has 2 + 250 data bytes and so reaches the 0xfe
  // case.
  const uint8_t start = data.size() == 10 ? 0xfc : data.size() == kMaxData ? 0xfe : 0;
  return VordaFrame{command, address, data}.Encode(start);
}

// The fuzzer is the master of the line.
class VordaSlaveFuzzer : public RackFuzzer {
 public:
  void Run(Input input) override {
    for (const Input& message : input.Messages()) {
      wire_.SendBytes(Encode(message));
      wire_.Drain();
      rig.RunFor(2ms);
    }
    // Noise may have begun a frame, which swallows some polls.
    const int before = answers_;
    // Rereads the counter at each call. The value to compare with is taken after the last message,
    // so an answer to the messages themselves cannot pass for an answer to a poll.
    const auto answered = [&] { return answers_ != before; };
    // Ends with the first answer. A silent controller is given 200 polls with up to 20 ms after
    // each, about 4 s in all.
    for (int i = 0; i < 200 && !answered(); ++i) {
      wire_.Send({kOnPoll, 0});
      wire_.Drain();
      std::ignore = rig.RunUntil(answered, 20ms);
    }
    rig.Require(answered(), "polls are no longer answered");
    // Looked at last, so that damage in answers to the messages and to the closing polls is found
    // alike.
    rig.Require(wire_.bad_bytes() == 0, "the controller sent a damaged frame");
  }

 protected:
  explicit VordaSlaveFuzzer(sim::RackOptions options) : RackFuzzer(std::move(options)) {
    // Counts whatever frame arrives, without a look at its command or data.
    wire_.OnFrame([this](const VordaFrame&) { ++answers_; });
  }

 private:
  VordaWire wire_{rig, "V1"};
  int answers_ = 0;
};

struct FrameSlaveFuzzer : VordaSlaveFuzzer {
  FrameSlaveFuzzer() : VordaSlaveFuzzer(SlaveRack()) {}
};

struct SystemSlaveFuzzer : VordaSlaveFuzzer {
  SystemSlaveFuzzer()
      : VordaSlaveFuzzer(
            SmallSystem("object Port(1) { Interface = VORDA1  Protocol = IVORDA_SLAVE }")) {}
};

// The fuzzer is a KPC device, and each message its answer to a poll.
class KpcFuzzer : public RackFuzzer {
 public:
  KpcFuzzer()
      : RackFuzzer(SmallSystem("object Port(1) { Interface = VORDA1  Protocol = VORDA_KPC_ROUTER }"
                               "object Device(1) { deviceType = Kpc  deviceVorda = 0 }")) {
    wire_.OnFrame([this](const VordaFrame& frame) {
      // Frames other than polls get no answer and use up no message.
      if (frame.command != kOffPoll && frame.command != kOnPoll) return;
      // With the queue empty the device still acknowledges, under the address that was polled, so
      // it does not fall silent between two inputs.
      if (answers_.empty()) return wire_.Send({kAck, frame.address});
      // front() refers into the queue, so the answer is removed only after it has been handed to
      // the wire.
      wire_.SendBytes(answers_.front());
      answers_.pop_front();
    });
  }

  void Run(Input input) override {
    // The whole input is queued before the rig runs on; the polls then take one message each, in
    // input order.
    for (const Input& message : input.Messages()) answers_.push_back(Encode(message));
    // The queue is empty as soon as the last answer is handed over. The Brimal poll that follows
    // then shows whether the controller outlived it.
    rig.Require(rig.RunUntil([&] { return answers_.empty(); }, 120s), "the polls have stopped");
    RequireBrimal(kSystemBrimalPort);
  }

 private:
  VordaWire wire_{rig, "V1"};
  std::deque<std::vector<uint8_t>> answers_;
};

// Pairs 4 setups with 13 frames, which makes 52 scripts of five messages.
Strings Seeds() {
  const Strings frames = {
      Bytes({1, 0, 0, 1, 2, 3}),
      Bytes({2, 0, 0x83, 1, 2, 0, 3, 1, 2, 0, 4, 0, 0, 1, 5, 1, 2, 0, 0xff}),
      Bytes({8, 0, 0, 1, 2, 3}),
      Bytes({8, 0, 5, 1, 2, 0}),
      Bytes({5, 0}),
      Bytes({9, 0, 2, 0}) + std::string(250, 3),
      Bytes({0x31, 0, 0, 5, 3, 0, 0x21, 0x2c, 0x10, 1, 0xff}),
      Bytes({0x33, 0xef, 0, 5, 3, 0}),
      Bytes({0x39, 0}),
      Bytes({0x45, 0}),
      Bytes({0x46, 0, 0, 0, 10, 0}),
      Bytes({0xef, 0, 0x0d, 1, 0, 0}),
      Bytes({kNoise, 0, 0xfd, 2, 7, 9}),
  };
  const std::string poll = Bytes({kOnPoll, 0});
  Strings seeds;
  // The braces turn kOnPoll into an int, since the elements of such a list must share one type for
  // the loop to compile.
  for (const int setup : {int{kOnPoll}, 0x21, 0x22, 0x4f}) {
    const std::string size =
        Bytes({setup, 0, 0, 2, 0x40, 4, 0x80, 0xff, 0xff, 0xff, 0xff, 2, 'Z', 'R', 0x8b, 1, 2, 0});
    for (const std::string& frame : frames) {
      // The frame stands between two polls, so it meets a line already in use and its effect can
      // show in the next answer.
      seeds.push_back(Script({Bytes({kOffPoll, 0}), size, poll, frame, poll}));
    }
  }
  return seeds;
}

const bool kRegistered[] = {
    Register<FrameSlaveFuzzer>({"vorda_frame", 600, 20000, Seeds}),
    Register<SystemSlaveFuzzer>({"vorda_system", 600, 20000, Seeds}),
    Register<KpcFuzzer>({"vorda_kpc", 300, 20000, Seeds}),
};

}  // namespace
}  // namespace zor::test
