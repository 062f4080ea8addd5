// A Pivo server and a panel in conversation, with an intruder on the link between them.

#include "kernel/timer.h"
#include "tests/fuzz/watched_rig.h"
#include "tests/syscon/pivo_site.h"

namespace zor::test {
namespace {

// The first byte of a message; the second says which end it is aimed at.
enum Step : uint8_t { kDatagram, kPayload, kMessage, kLine, kLose, kWait, kSteps };

constexpr in_addr kAddresses[] = {MakeAddress(127, 0, 0, 1), MakeAddress(127, 0, 0, 2)};
constexpr int kServer = 0;
constexpr int kPanel = 1;

class PivoFuzzer : public RackFuzzer {
 public:
  PivoFuzzer() : RackFuzzer(UpgradeMode()) {
    WriteFile("panel.cfg", std::string(1200, 'x'));
    rig.Run([&] {
      CPlatformServices::SetInControl(true);
      files_->Reset();
      files_->SetRoot("[cflash]/");
      server_.Prepare();
      panel_.Prepare();
      server_.pivo->Init(server_.port, server_.manager.get(), files_.get());
      server_.pivo->AddDevice(kAddresses[kPanel],
                              files_->AddEntry(1, EDeviceType::kPanel, 0, "panel.cfg", ""), 1);
      panel_.pivo->Init(panel_.port, panel_.manager.get());
      for (const int end : {kServer, kPanel}) {
        Port(end).on_send = [this, end](const auto& datagram) { Carry(end, datagram); };
      }
      server_.manager->Start();
      panel_.manager->Start();
    });
  }

  // Whatever happened, the two must find each other again.
  void Run(Input input) override {
    rig.Run([&] {
      for (Input& message : input.Messages()) Perform(message);
      to_lose_ = 0;
      while (server_.pivo->GetPanelState(kAddresses[kPanel]) != CPivoProtocol::State::kOnline) {
        kthread_sleep_ms(10);
      }
      // Forgets the records.
      server_.port.Sent();
      panel_.port.Sent();
      server_.local.Sent();
      panel_.local.Sent();
    });
  }

 private:
  FakePort& Port(int end) { return end == kServer ? server_.port : panel_.port; }

  void Carry(int from, const std::vector<uint8_t>& datagram) {
    if (datagram[0] != 0) acknowledged_[from] = datagram[2];
    if (to_lose_ > 0) return void(--to_lose_);
    Port(1 - from).Arrive(kAddresses[from], datagram);
  }

  void Perform(Input& in) {
    const auto step = Step{static_cast<uint8_t>(in.Byte() % kSteps)};
    const int to = in.Byte() % 2;
    const auto inject = [&](const std::string& bytes) {
      Port(to).Arrive(kAddresses[1 - to], {bytes.begin(), bytes.end()});
    };
    // The numbers that this end is waiting for.
    const std::string header = Bytes({1, acknowledged_[to] % 255 + 1, acknowledged_[1 - to], 0, 0});
    if (step == kDatagram) inject(in.Rest());
    if (step == kPayload) inject(header + in.Rest());
    if (step == kMessage) {
      const std::string type = in.Take(1);
      const std::string body = in.Rest();
      inject(header + type + Be16(body.size()) + body);
    }
    if (step == kLine) {
      to == kServer ? panel_.pivo->WriteText(in.Rest()) : server_.pivo->SendToAll(in.Rest());
    }
    if (step == kLose) to_lose_ = in.Byte() % 32;
    kthread_sleep_ms(step == kWait ? in.Byte() * 4 : 1);
  }

  std::shared_ptr<CDeviceFileTable> files_ = MakeZeroed<CDeviceFileTable>();
  Site<CPivoProtocol> server_;
  Site<CPivoClientProtocol> panel_;
  uint8_t acknowledged_[2] = {};  // By each end.
  int to_lose_ = 0;
};

Strings Seeds() {
  Strings seeds = {Script({Bytes({kLose, 0, 30}), Bytes({kWait, 0, 255})})};
  for (const int to : {kServer, kPanel}) {
    for (const char* line : {".SV5,2", ".IV5", ".BL5", ".BU5", ".BI5", ".F1", ".UV1,2", ".#01"}) {
      seeds.push_back(Bytes({kLine, to}) + line + '\r');
    }
    for (const char type : std::string_view("BNOPQRny")) {
      seeds.push_back(Script({Bytes({kMessage, to, type, 1, 2, 3, 4, 5, 0x80, 7}),
                              Bytes({kDatagram, to, 1, 0, 0, 0, 0, type, 0, 0})}));
    }
  }
  return seeds;
}

const bool kRegistered = Register<PivoFuzzer>({"pivo", 1700, 20000, Seeds});

}  // namespace
}  // namespace zor::test
