#include "syscon/protocols/brimal_control_protocol.h"

#include <array>

#include "syscon/config/router_holder.h"
#include "syscon/core/device_manager.h"
#include "syscon/core/protocol_manager.h"
#include "syscon/sys_cfg_manager.h"

namespace zor {
namespace {

using Self = CBrimalControlProtocol;

constexpr size_t kLineCapacity = TBrimalLine::capacity();
constexpr size_t kVersionTextSize = 64;
constexpr EBrimalBase kDeviceIdBase = EBrimalBase::kHexadecimal;
constexpr TLevel kMonitorLevels = LevelBit(0);

// By TBrimalName::SubKind.
constexpr struct {
  ENameKind kind;
  ENameTable table;
} kNamed[] = {
    {ENameKind::kLevel, ENameTable::kDisplay}, {ENameKind::kSource, ENameTable::kDisplay},
    {ENameKind::kDest, ENameTable::kDisplay},  {ENameKind::kLevel, ENameTable::kSystem},
    {ENameKind::kSource, ENameTable::kSystem}, {ENameKind::kDest, ENameTable::kSystem},
};

}  // namespace

struct CBrimalControlProtocol::Keyword {
  bool Matches(const TBrimalKeyword& received) const {
    if (arguments == 0) return received.text == name;
    return received.args.size() == arguments &&
           (may_be_abbreviated ? received.Abbreviates(name) : received.word == name);
  }

  std::string_view name;
  bool (Self::*handle)(const TBrimalKeyword&);
  size_t arguments = 0;
  bool may_be_abbreviated = false;
};

// The first match counts: "MON" is "MONSRC".
const Self::Keyword Self::kKeywords[] = {
    {"INCONTROL", &Self::AnswerInControl},
    {"TAKECONTROL", &Self::TakeControl},
    {"RELEASECONTROL", &Self::ReleaseControl},
    {"IC", &Self::AnswerIc},
    {"TC", &Self::Acknowledge},
    {"RC", &Self::Acknowledge},
    {"RECONFIGURE", &Self::ReconfigureSystem},
    {"DEVICESTATUS", &Self::AnswerDeviceStatus, 1},
    {"DEVICECONFIGURE", &Self::ReconfigureDevice, 1},
    {"SYSTEMTYPE", &Self::AnswerSystemType},
    {"SYSTEMVER", &Self::AnswerSystemVersion},
    {"MONSRC", &Self::MonitorSource, 2, true},
    {"MONDST", &Self::MonitorDest, 2, true},
};

CBrimalControlProtocol::CBrimalControlProtocol() = default;

void CBrimalControlProtocol::Attach(IStreamPortIO* port, CProtocolManager* manager) {
  editSalvo = 0;
  CBrimalProtocol::Attach(port, manager);
}

void CBrimalControlProtocol::Dispatch(const TBrimalMessage& message) {
  if (message.kind == BRIMAL_POLL && message.poll.code == TBrimalPoll::kReconfigure) {
    Reconfigure();
  } else if (message.kind == BRIMAL_NAME_READ) {
    ReadName(message.name);
  } else if (message.kind == BRIMAL_NAME_WRITE) {
    WriteName(message.name);
  } else if (message.kind == BRIMAL_KEYWORD) {
    if (!HandleKeyword(message.keyword)) SendError();
  } else if (message.kind == BRIMAL_SALVO_EDIT) {
    if (!HandleSalvoEdit(message)) SendError();
  } else {
    CBrimalProtocol::Dispatch(message);
  }
}

bool CBrimalControlProtocol::OutputDeviceStatus(int device_id, EDeviceStatus status) {
  return !ReportsDeviceStatus() ||
         SendDeviceStatus(static_cast<uint32_t>(device_id), status == EDeviceStatus::kOnline);
}

bool CBrimalControlProtocol::SendDeviceStatus(uint32_t id, bool online) {
  return WriteText(
      Format<kLineCapacity>(".&DEVICESTATUS,%02x,%s\r", unsigned{id}, online ? "ON" : "OFF"));
}

// The answer goes first: the cycle closes this port.
void CBrimalControlProtocol::Reconfigure() {
  SendAck();
  sysCfgRequestLoad();
}

bool CBrimalControlProtocol::AckIf(bool done) {
  if (done) SendAck();
  return done;
}

// ---- Names ----

void CBrimalControlProtocol::ReadName(TBrimalName name) {
  const auto [kind, table] = kNamed[name.subKind];
  TName stored{};
  const bool named = GetName(kind, table, name.index, stored) && stored[0] != '\0';
  name.name = named ? stored.data() : "No Name";
  Send({.kind = BRIMAL_NAME_READ, .name = name});
}

// The answer shows the name as it was kept, which may be shorter than the one given.
void CBrimalControlProtocol::WriteName(TBrimalName name) {
  const auto [kind, table] = kNamed[name.subKind];
  TName stored{};
  const bool written =
      SetName(kind, table, name.index, name.name) && GetName(kind, table, name.index, stored);
  name.name = written ? stored.data() : "Invalid";
  Send({.kind = BRIMAL_NAME_READ, .name = name});
  AckIf(written);
}

// ---- Keywords ----

bool CBrimalControlProtocol::HandleKeyword(const TBrimalKeyword& keyword) {
  if (keyword.word.empty()) return false;
  for (const Keyword& known : kKeywords) {
    if (known.Matches(keyword)) return (this->*known.handle)(keyword);
  }
  return false;
}

bool CBrimalControlProtocol::AnswerInControl(const TBrimalKeyword&) {
  WriteText(CPlatformServices::HasControl() ? ".&INCONTROL,YES\r" : ".&INCONTROL,NO\r");
  return true;
}

bool CBrimalControlProtocol::AnswerIc(const TBrimalKeyword&) {
  WriteText(CPlatformServices::IsInControl() ? ".$IC1\r" : ".$IC0\r");
  return true;
}

bool CBrimalControlProtocol::AnswerSystemType(const TBrimalKeyword&) {
  WriteText(".&SYSTEMTYPE,ZOR-SC\r");
  return true;
}

bool CBrimalControlProtocol::AnswerSystemVersion(const TBrimalKeyword&) {
  int major = 0;
  int minor = 0;
  std::array<char, kVersionTextSize> text{};
  CPlatformServices::CopyVersion(&major, &minor, text);
  WriteText(Format<kLineCapacity>(".&SYSTEMVER,%d,%d,%s\r", major, minor, text.data()));
  return true;
}

bool CBrimalControlProtocol::AnswerDeviceStatus(const TBrimalKeyword& keyword) {
  const std::optional<uint32_t> id = BrimalParseArgument(keyword.args[0], kDeviceIdBase);
  if (!id) return false;
  SendDeviceStatus(*id, IsDeviceOnline(*id));
  return true;
}

bool CBrimalControlProtocol::Acknowledge(const TBrimalKeyword&) { return AckIf(true); }

bool CBrimalControlProtocol::TakeControl(const TBrimalKeyword&) {
  return AckIf(CPlatformServices::TakeControl());
}

bool CBrimalControlProtocol::ReleaseControl(const TBrimalKeyword&) {
  return AckIf(CPlatformServices::ReleaseControl());
}

bool CBrimalControlProtocol::ReconfigureSystem(const TBrimalKeyword&) {
  Reconfigure();
  return true;
}

bool CBrimalControlProtocol::ReconfigureDevice(const TBrimalKeyword& keyword) {
  const std::optional<uint32_t> id = BrimalParseArgument(keyword.args[0], kDeviceIdBase);
  return id && AckIf(GetManager()->GetDeviceManager()->RequestReconfigure(static_cast<int>(*id)));
}

// Neither of these reaches the very last source or destination.
bool CBrimalControlProtocol::MonitorSource(const TBrimalKeyword& keyword) {
  return Monitor(keyword, &CRouterMap::GetMonitorInput, kScSources - 1);
}

bool CBrimalControlProtocol::MonitorDest(const TBrimalKeyword& keyword) {
  return Monitor(keyword, &CRouterMap::GetMonitorOutput, kScDests - 1);
}

bool CBrimalControlProtocol::Monitor(const TBrimalKeyword& keyword,
                                     TSrcDest (CRouterMap::*monitor_of)(int) const,
                                     uint32_t highest) {
  const CRouterConfig* const router = GetManager()->GetLocalRouter();
  const uint32_t level = BrimalParseArgument(keyword.args[0], EBrimalBase::kDecimal).value_or(0);
  const uint32_t shown = BrimalParseArgument(keyword.args[1], EBrimalBase::kDecimal).value_or(0);
  if (router == nullptr || level == 0 || level > kScLevels || shown == 0 || shown > highest) {
    return false;
  }
  const TSrcDest monitor = (router->map().*monitor_of)(static_cast<int>(level) - 1);
  return Take(BrimalIndex(shown), monitor, kMonitorLevels);
}

// ---- Salvos ----

bool CBrimalControlProtocol::HandleSalvoEdit(const TBrimalMessage& message) {
  CProtocolManager& salvos = *GetManager();
  const int32_t number = message.edit.number;
  switch (message.edit.subKind) {
    case TBrimalSalvoEdit::kSelect:
      return SelectSalvo(number);
    case TBrimalSalvoEdit::kReset:
    case TBrimalSalvoEdit::kDelete:
      return AckIf(salvos.ClearSalvo(number - 1));
    case TBrimalSalvoEdit::kAppend:
      return AckIf(salvos.AppendSalvoEntry(editSalvo - 1, message.xpt));
    case TBrimalSalvoEdit::kFire:
      return FireSalvo(number - 1) || salvos.GetSalvoCount(number - 1) == 0;
    case TBrimalSalvoEdit::kLength:
      return AnswerSalvoLength(number > 0 ? number : editSalvo);
  }
  return false;
}

bool CBrimalControlProtocol::SelectSalvo(int32_t number) {
  if (number == TBrimalSalvoEdit::kAbsent) {
    WriteText(Format<kLineCapacity>(".QC%d\r", int{editSalvo}));
  } else {
    editSalvo = number;
    SendAck();
  }
  return true;
}

bool CBrimalControlProtocol::AnswerSalvoLength(int32_t number) {
  const int count = GetManager()->GetSalvoCount(number - 1);
  if (count < 0) return false;
  WriteText(Format<kLineCapacity>(".QL%d,%d\r", int{number}, count));
  return true;
}

}  // namespace zor
