#include "syscon/protocols/vorda_kpc.h"

#include <utility>

#include "syscon/platform/periods.h"
#include "syscon/platform/sc_trace.h"

namespace zor {
namespace {

constexpr ScTraceCategory kTrace = ScTraceCategory::kVordaKpc;

constexpr int kReceiveMs = 5;
constexpr int kOnPollGapMs = 40;
constexpr int kTallyGapMs = 2;

// A cycle has one OFF POLL, and then ON POLLs and tallies by turns.
constexpr uint32_t kSlotMs = 10;
constexpr int kSlotsPerCycle = 27;

}  // namespace

CVordaKpcRouterProtocol::CVordaKpcRouterProtocol()
    : CMappedProtocol(EProtocolType::VORDA_KPC_ROUTER, "KPC-PROTOCOL", /*device_protocol=*/true) {}

void CVordaKpcRouterProtocol::InitResources() {
  if (std::exchange(resources_made_, true)) return;
  CPlatformServices::MutexCreate(&mutex_);
  CProtocol::InitResources();
}

void CVordaKpcRouterProtocol::Init(IStreamPortIO* port, CProtocolManager* manager) {
  if (!resources_made_) return;
  link_.InitWithPacing(port);
  roster_.Clear();
  {
    const MutexLock lock(mutex_);
    tallies_.clear();
  }
  CMappedProtocol::Init(manager);
}

bool CVordaKpcRouterProtocol::AddDevice(int address) {
  if (roster_.Find(address) != nullptr) {
    ScTrace(kTrace, "KPC Router Prot: Device id %x already in use", address);
  }
  return roster_.Add(address);
}

bool CVordaKpcRouterProtocol::SendTally(TSrcDest source, TSrcDest dest, TLevel levels) {
  const auto wire_levels = static_cast<uint8_t>(levels);
  if (source < kVordaNumbers && dest < kVordaNumbers && wire_levels != 0 &&
      CPlatformServices::IsInControl() && roster_.online().NotEmpty()) {
    const MutexLock lock(mutex_);
    if (tallies_.full()) tallies_.Pop();
    tallies_.Push({EVordaRequest::kCrosspoint, wire_levels, dest, source});
  }
  return true;
}

bool CVordaKpcRouterProtocol::SendInterrogateReply(TSrcDest source, TSrcDest dest, TLevel levels) {
  SendTally(source, dest, levels);
  return false;
}

void CVordaKpcRouterProtocol::ProtocolThreadMain() {
  link_.ResetReceive();
  if (CPlatformServices::IsInControl()) {
    link_.SendShortCommand(CVordaLink::OwnAddress(), EVordaCommand::kOffPoll,
                           VordaRoster::kOffPollGapMs);
  }
  uint32_t slot_tick = 0;
  int slot = 0;
  while (IsRunning()) {
    if (link_.Receive(kReceiveMs) && CPlatformServices::IsInControl()) {
      HandleReply(*link_.GetFrame());
    }
    if (!IsDue(kSlotMs, slot_tick)) continue;
    slot = (slot + 1) % kSlotsPerCycle;
    RunSlot(slot);
  }
  roster_.Clear();
}

void CVordaKpcRouterProtocol::RunSlot(int slot) {
  const bool in_control = CPlatformServices::IsInControl();
  if (slot == 0) {
    if (const VordaDevice* device = in_control ? roster_.SendNextOffPoll(link_) : nullptr) {
      ScTrace(kTrace, "KPC Router Prot: OFF POLL Device %x\n", device->address);
    }
  } else if (slot % 2 == 0) {
    SendOneTally();
  } else {
    if (const VordaDevice* device =
            in_control ? roster_.SendNextOnPoll(link_, kOnPollGapMs) : nullptr) {
      ScTrace(kTrace, "KPC Router Prot: ON POLL Device %x\n", device->address);
    }
    CheckOnlineDevices();
  }
}

// No answer is due to a tally, and the one to the last poll may be half received: so Send, which
// keeps it. After a loss of control the line is the other controller's.
void CVordaKpcRouterProtocol::SendOneTally() {
  std::optional<TVordaRequest> tally;
  {
    const MutexLock lock(mutex_);
    if (!CPlatformServices::IsInControl()) tallies_.clear();
    tally = tallies_.Pop();
  }
  if (!tally) return;
  link_.Send(BuildCommandFrame(EVordaCommand::kRequest, kVordaEveryDevice, *tally), kTallyGapMs);
}

void CVordaKpcRouterProtocol::CheckOnlineDevices() {
  for (VordaDevice& device : roster_.online()) {
    if (!CPlatformServices::IsInControl()) {
      ScTrace(kTrace, "KPC Router Prot: Online device %x now offline as card not in-control\n",
              device.address);
      TakeOffline(device);
    } else if (device.HasStoppedResponding(CPlatformServices::GetTickMs())) {
      ScTrace(kTrace, "KPC Router Prot: Online device %x stopped responding\n", device.address);
      TakeOffline(device);
    }
  }
}

void CVordaKpcRouterProtocol::HandleReply(const TVordaBody& reply) {
  VordaDevice* const device = roster_.Find(reply.address);
  if (device == nullptr) return;
  device->answer_tick = CPlatformServices::GetTickMs();
  if (!std::exchange(device->awaiting_reply, false)) return;

  if (roster_.IsOnline(*device)) {
    HandleOnlineReply(*device, reply);
  } else if (reply.command == EVordaCommand::kAck) {
    ScTrace(kTrace, "KPC Router Prot: - ACK to OFF POLL");
    roster_.MoveOnline(*device);
    ReportDeviceStatus(device->address, 1);
  }
}

void CVordaKpcRouterProtocol::HandleOnlineReply(VordaDevice& device, const TVordaBody& reply) {
  device.unanswered_polls = 0;
  if (reply.command == EVordaCommand::kAck) {
    ScTrace(kTrace, "KPC Router Prot: - ACK to ON POLL");
    device.nak_count = 0;
  } else if (reply.command == EVordaCommand::kNak) {
    ScTrace(kTrace, "KPC Router Prot: - NAK to ON POLL");
    if (device.CountNak()) TakeOffline(device);
  } else if (reply.command == EVordaCommand::kData) {
    ScTrace(kTrace, "KPC Router Prot: - DATA to ON POLL");
    device.nak_count = 0;
    if (reply.data.size() >= TVordaRequest::kSize) HandleRequest(TVordaRequest::Decode(reply.data));
  }
}

// The devices use the system's own numbers.
void CVordaKpcRouterProtocol::HandleRequest(const TVordaRequest& request) {
  if (request.type == EVordaRequest::kCrosspoint) {
    ScTrace(kTrace, "KPC Router Prot: XPT: Src %d Dest %d Level %d\n", request.source + 1,
            request.dest + 1, request.levels);
    Take(request.source, request.dest, request.levels);
  } else if (request.type == EVordaRequest::kInterrogate) {
    ScTrace(kTrace, "KPC Router Prot: INTEROGATE: Dest %d Level %d\n", request.dest + 1,
            request.levels);
    Interrogate(request.dest, request.levels);
  }
}

void CVordaKpcRouterProtocol::TakeOffline(VordaDevice& device) {
  roster_.MoveOffline(device);
  ReportDeviceStatus(device.address, 0);
}

}  // namespace zor
