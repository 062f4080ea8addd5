#include "syscon/protocols/vorda_hosted.h"

#include <algorithm>
#include <utility>

#include "base/element_at.h"
#include "kernel/rationed_print.h"
#include "syscon/config/name_table_manager.h"
#include "syscon/core/device_manager.h"
#include "syscon/core/protocol_manager.h"
#include "syscon/platform/periods.h"
#include "syscon/platform/sc_trace.h"

namespace zor {
namespace {

using enum EVordaCommand;

constexpr ScTraceCategory kTrace = ScTraceCategory::kVordaDumb;

constexpr int kOffPollPeriodMs = 250;
constexpr int kOnPollPeriodMs = 20;
constexpr int kCrowdedOnPollPeriodMs = 10;
constexpr size_t kCrowd = 8;  // Panels online.
constexpr int kOnPollGapMs = 10;
constexpr int kCheckPeriodMs = 50;
constexpr int kTurnsSkippedAfterFailure = 4;

// A refresh for a change in the router costs a credit; each OFF POLL turn earns one.
constexpr int kMaxRefreshCredits = 10;
constexpr int kRefreshPeriodMs = 2000;

constexpr int kTries = 3;
constexpr int kAnswerTimeoutMs = 250;

constexpr int kRepeatDelayMs = 625;
constexpr uint32_t kPressedLongAgo = 500;  // As a press time: repeat at every report.

// The data of a GENERAL_REPLY.
enum ReportField : size_t { kAction, kKey, kJoystick, kReply, kReportSize };
enum KeyAction : uint8_t { kNoAction, kPress, kRelease };

uint32_t Now() { return CPlatformServices::GetTickMs(); }

constexpr uint64_t AddressBit(int address) {
  return address < kVordaDevices ? uint64_t{1} << address : 0;
}

}  // namespace

CVordaHostedProtocol::CVordaHostedProtocol(CPanelPool& pool)
    : CMappedProtocol(EProtocolType::VORDA_DUMB, "VD_HOSTED", /*device_protocol=*/true),
      pool_(pool) {}

void CVordaHostedProtocol::Init(IStreamPortIO* port, CProtocolManager* manager) {
  link_.InitWithPacing(port);
  roster_.Clear();
  stations_.fill({});
  groups_.clear();
  CMappedProtocol::Init(manager);
}

bool CVordaHostedProtocol::AddDevice(const TDeviceFileEntry* entry, int address) {
  if (roster_.Find(address) != nullptr) {
    ScTrace(kTrace, "VORDA(Hosted): Device id %x already in use", address);
  }
  if (!roster_.Add(address)) return false;
  stations_[address].file = entry;
  return true;
}

bool CVordaHostedProtocol::RequestRefresh() {
  if (refresh_credits_ > 0) {
    --refresh_credits_;
    refresh_requested_ = true;
  }
  return true;
}

// ---- Polling ----

void CVordaHostedProtocol::ProtocolThreadMain() {
  link_.ResetReceive();
  if (MaySpeak()) {
    link_.SendShortCommand(CVordaLink::OwnAddress(), kOffPoll, VordaRoster::kOffPollGapMs);
  }
  refresh_requested_ = false;
  refresh_credits_ = kMaxRefreshCredits;
  uint32_t last_off_poll = 0;
  uint32_t last_on_poll = 0;
  uint32_t last_check = 0;
  uint32_t last_refresh = 0;
  int wait_ms = OnPollPeriod();

  while (IsRunning()) {
    const uint32_t deadline = Now() + wait_ms;
    if (link_.Receive(wait_ms)) {
      if (MaySpeak()) HandleReply(*link_.GetFrame());
      wait_ms = std::max<int>(CPlatformServices::TimeUntil(Now(), deadline), 1);
    } else {
      wait_ms = OnPollPeriod();
    }

    if (IsDue(kOffPollPeriodMs, last_off_poll)) {
      SendNextOffPoll();
      wait_ms = OnPollPeriod();
      if (refresh_credits_ < kMaxRefreshCredits) ++refresh_credits_;
    } else if (IsDue(OnPollPeriod(), last_on_poll)) {
      SendNextOnPoll();
      wait_ms = OnPollPeriod();
    }

    if (IsDue(kCheckPeriodMs, last_check)) {
      if (HasPassed(kRefreshPeriodMs, last_refresh)) refresh_requested_ = true;
      CheckOnlineDevices();
    }
    if (std::exchange(refresh_requested_, false)) {
      last_refresh = Now();
      RefreshOnlinePanels();
    }
  }

  for (int address = 0; address < kVordaDevices; ++address) ReleasePanel(address);
  roster_.Clear();
}

int CVordaHostedProtocol::OnPollPeriod() const {
  return roster_.online().GetCount() >= kCrowd ? kCrowdedOnPollPeriodMs : kOnPollPeriodMs;
}

void CVordaHostedProtocol::SendNextOffPoll() {
  if (const VordaDevice* device = MaySpeak() ? roster_.SendNextOffPoll(link_) : nullptr) {
    ScTrace(kTrace, "VORDA(Hosted): OFF POLL Device %x\n", device->address);
  }
}

void CVordaHostedProtocol::SendNextOnPoll() {
  if (!MaySpeak()) return;
  if (const VordaDevice* device = roster_.SendNextOnPoll(link_, kOnPollGapMs)) {
    ScTrace(kTrace, "VORDA(Hosted): ON POLL Device %x\n", device->address);
  }
}

void CVordaHostedProtocol::HandleReply(const TVordaBody& reply) {
  VordaDevice* const device = roster_.Find(reply.address);
  if (device == nullptr) return;
  device->answer_tick = Now();
  if (!std::exchange(device->awaiting_reply, false)) return;

  if (roster_.IsOnline(*device)) {
    HandleOnlineReply(*device, reply);
  } else if (reply.command == kAck) {
    ScTrace(kTrace, "VORDA(Hosted): - ACK to OFF POLL");
    BringOnline(*device);
  }
}

void CVordaHostedProtocol::HandleOnlineReply(VordaDevice& device, const TVordaBody& reply) {
  device.unanswered_polls = 0;
  if (reply.command == kAck) {
    ScTrace(kTrace, "VORDA(Hosted): - ACK to ON POLL");
    device.nak_count = 0;
  } else if (reply.command == kNak) {
    ScTrace(kTrace, "VORDA(Hosted): - NAK to ON POLL");
    if (device.CountNak()) TakeOffline(device);
  } else if (reply.command == kData) {
    ScTrace(kTrace, "VORDA(Hosted): - DATA to ON POLL [INVALID CONDITION]");
    device.nak_count = 0;
  } else if (reply.command == kGeneralReply) {
    ScTrace(kTrace, "VORDA(Hosted): - GENERAL_REPLY %x\n", device.address);
    HandleKeyReport(device, reply);
  }
}

// False when the frame is no key report of that device.
bool CVordaHostedProtocol::HandleKeyReport(VordaDevice& device, const TVordaBody& report) {
  const ByteSpan data = report.data;
  if (report.command != kGeneralReply || report.address != device.address ||
      data.size() < kReportSize) {
    return false;
  }
  device.answer_tick = Now();
  device.unanswered_polls = 0;
  Station& station = stations_[device.address];
  if (station.panel == nullptr) return true;

  if (data[kAction] != kNoAction) {
    ScTrace(kTrace, "VORDA(Hosted): - GENERAL_REPLY: Action %d Window %d Joystick %d Reply %d\n",
            data[kAction], data[kKey], data[kJoystick], data[kReply] & 1);
    uint32_t* const press_time = ElementAt(station.press_times, data[kKey] - 1);
    const bool pressed = data[kAction] == kPress;
    if (press_time != nullptr && (pressed || data[kAction] == kRelease)) {
      station.panel->OnKey(data[kKey], pressed, /*repeat=*/false);
      *press_time = pressed ? std::max<uint32_t>(Now(), 1) : 0;
    }
    refresh_requested_ = true;
  }
  RepeatHeldKeys(station);
  station.panel->joystick().OnChange(data[kJoystick]);
  return true;
}

void CVordaHostedProtocol::RepeatHeldKeys(Station& station) {
  for (int index = 0; index < kPanelKeys; ++index) {
    uint32_t& press_time = station.press_times[index];
    if (press_time == 0 || !HasPassed(kRepeatDelayMs, press_time)) continue;
    station.panel->OnKey(index + 1, /*pressed=*/true, /*repeat=*/true);
    press_time = kPressedLongAgo;
    refresh_requested_ = true;
  }
}

void CVordaHostedProtocol::CheckOnlineDevices() {
  for (VordaDevice& device : roster_.online()) {
    if (!CPlatformServices::IsInControl()) {
      ScTrace(kTrace, "VORDA(Hosted): Online device %x now offline as card not in-control\n",
              device.address);
    } else if (GetManager()->GetDeviceManager()->GetDeviceReconfigureRequired(device.address)) {
      ScTrace(kTrace, "VORDA(Hosted): Online device %x reconfiguration requested\n",
              device.address);
    } else if (device.HasStoppedResponding(Now())) {
      ScTrace(kTrace, "VORDA(Hosted): Online device %x stopped responding\n", device.address);
    } else {
      continue;
    }
    TakeOffline(device);
  }
}

// ---- Coming and going ----

void CVordaHostedProtocol::BringOnline(VordaDevice& device) {
  const uint8_t address = device.address;
  if (!CreatePanel(address)) return roster_.MoveOffline(device, kTurnsSkippedAfterFailure);

  CHostedPanel& panel = *stations_[address].panel;
  JoinBuddies(address);
  panel.SetShowBreakaway(config_.show_breakaway());
  panel.Reset();

  const auto await_ack = [&] { return AwaitAck(device); };
  Exchange(
      device, "Sending DUMB_SETUP",
      [&] { return link_.SendDumbSetup(address, panel.model().setup_kind); }, await_ack);
  Exchange(
      device, "Sending DUMB_CLEAR", [&] { return link_.SendDumbClear(address); }, await_ack);
  SendUpdate(device, CDisplayUpdate::Kind::kFull);
  roster_.MoveOnline(device);
  ReportDeviceStatus(address, 1);
}

bool CVordaHostedProtocol::CreatePanel(int address) {
  Station& station = stations_[address];
  if (pool_.files()->GetEntryType(station.file) != EDeviceType::kPanel) return false;
  const int type = pool_.files()->GetEntryCode(station.file);
  CHostedPanel* const panel = pool_.AllocPanel(address, CHostedPanel::FamilyOfType(type));
  if (panel == nullptr) return false;

  CNameTable* const names = LoadPanelFile(station, panel->family());
  if (names == nullptr || !panel->Init(address, type, this, GetManager(), &config_, names)) {
    GetManager()->GetNameTableManager()->ReleaseNameTable(names);
    pool_.FreePanel(address, panel);
    return false;
  }
  station.panel = panel;
  station.press_times = {};
  return true;
}

// Returns the name table that the panel is to use, or null when its file does not load.
CNameTable* CVordaHostedProtocol::LoadPanelFile(Station& station, EPanelFamily family) {
  // A panel that keeps coming and going has its file read four times a second.
  config_.set_quiet(std::exchange(station.file_was_read, true) && !TakePrintRation());
  CNameTableManager& tables = *GetManager()->GetNameTableManager();
  CNameTable* const own = tables.AllocNameTable();
  const bool loaded = config_.LoadPanelConfig(
      pool_.files()->GetRoot(), pool_.files()->GetEntryFileName(station.file), own, &tables);
  if (loaded && config_.names_changed()) return own;
  tables.ReleaseNameTable(own);
  // On a common table, keys that count on their own maps would switch other crosspoints.
  if (!loaded || config_.map_ignored()) return nullptr;
  return family == EPanelFamily::kLegendKey ? tables.GetDisplayNameTable()
                                            : tables.GetSystemNameTable();
}

// A panel whose file lists buddies gathers them in a group. One that lists none joins the newest
// group that has it.
void CVordaHostedProtocol::JoinBuddies(int address) {
  uint64_t members = 0;
  for (const uint16_t buddy : config_.buddies()) members |= AddressBit(buddy);
  if (members == 0) {
    for (BuddyGroup& group : groups_) {
      if (group.members & AddressBit(address)) {
        stations_[address].panel->ShareSelection(&group.selection);
      }
    }
    return;
  }

  members |= AddressBit(address);
  BuddyGroup* const group = std::ranges::find(groups_, members, &BuddyGroup::members);
  if (group == groups_.end() && !groups_.push_back({members, {}})) return;
  for (int member = 0; member < kVordaDevices; ++member) {
    CHostedPanel* const panel = stations_[member].panel;
    if (panel != nullptr && (members & AddressBit(member)))
      panel->ShareSelection(&group->selection);
  }
}

void CVordaHostedProtocol::TakeOffline(VordaDevice& device) {
  ReleasePanel(device.address);
  roster_.MoveOffline(device);
  ReportDeviceStatus(device.address, 0);
}

void CVordaHostedProtocol::ReleasePanel(int address) {
  CHostedPanel* const panel = std::exchange(stations_[address].panel, nullptr);
  if (panel == nullptr) return;
  GetManager()->GetNameTableManager()->ReleaseNameTable(panel->name_table());
  pool_.FreePanel(address, panel);
}

// ---- Exchanges ----

void CVordaHostedProtocol::RefreshOnlinePanels() {
  // From a copy: an answer that arrives meanwhile may take any of them offline.
  FixedVector<VordaDevice*, kVordaDevices> devices;
  for (VordaDevice& device : roster_.online()) devices.push_back(&device);
  for (VordaDevice* const device : devices) SendUpdate(*device, CDisplayUpdate::Kind::kChanges);
}

void CVordaHostedProtocol::SendUpdate(VordaDevice& device, CDisplayUpdate::Kind kind) {
  const uint8_t address = device.address;
  CHostedPanel* const panel = stations_[address].panel;
  if (panel == nullptr || !panel->online() || !MaySpeak()) return;
  panel->Refresh();
  if (panel->TakeRefusedFlag()) link_.SendRefused(address);

  update_.Build(*panel, kind);
  if (update_.HasPacket()) ScTrace(kTrace, "VORDA(Hosted): Sending Update to %x\n", address);
  while (update_.HasPacket()) {
    const ByteSpan packet = update_.NextPacket();
    const EVordaCommand command = update_.HasPacket() ? kMoreUpdate : kLastUpdate;
    const auto send = [&] { return link_.SendData(address, command, packet, kAnswerTimeoutMs); };
    if (!Exchange(device, "-Packet sent..", send, [&] { return AwaitGeneralReply(device); })) {
      ScTrace(kTrace, "VORDA(Hosted): FAIILED TO SEND TO DEVICE %x\n", address);
    }
  }
}

bool CVordaHostedProtocol::Exchange(const VordaDevice& device, const char* trace,
                                    FunctionRef<bool()> send, FunctionRef<bool()> await) {
  for (int tries = 0; tries < kTries && MaySpeak(); ++tries) {
    ScTrace(kTrace, "VORDA(Hosted): %s", trace);
    if (send()) {
      ScTrace(kTrace, "VORDA(Hosted): -Waiting for reply");
      if (await()) return true;
    }
    ScTrace(kTrace, "VORDA(Hosted): -Performing retry to %x\n", device.address);
  }
  return false;
}

bool CVordaHostedProtocol::AwaitAck(const VordaDevice& device) {
  const std::optional<TVordaBody> answer = ReceiveAnswer(Now() + kAnswerTimeoutMs);
  if (!answer) ScTrace(kTrace, "VORDA(Hosted): No reply received when expected");
  return answer && answer->address == device.address && answer->command == kAck;
}

bool CVordaHostedProtocol::AwaitGeneralReply(VordaDevice& device) {
  const uint32_t deadline = Now() + kAnswerTimeoutMs;
  while (const std::optional<TVordaBody> answer = ReceiveAnswer(deadline)) {
    if (HandleKeyReport(device, *answer)) return true;
  }
  return false;
}

// An exchange can follow a poll directly, so the first thing to arrive may be the answer to that,
// from any panel. Such answers are dealt with here; the first other frame is returned.
std::optional<TVordaBody> CVordaHostedProtocol::ReceiveAnswer(uint32_t deadline) {
  while (link_.Receive(static_cast<int>(CPlatformServices::TimeUntil(Now(), deadline))) &&
         MaySpeak()) {
    const TVordaBody frame = *link_.GetFrame();
    VordaDevice* const sender = roster_.Find(frame.address);
    if (sender == nullptr) return frame;
    sender->answer_tick = Now();
    if (!std::exchange(sender->awaiting_reply, false)) return frame;
    // One that is offline is found again at its next turn.
    if (roster_.IsOnline(*sender)) HandleOnlineReply(*sender, frame);
  }
  return std::nullopt;
}

}  // namespace zor
