#include "syscon/config/sc_config_parser.h"

#include <array>
#include <cstddef>

#include "base/assert.h"
#include "base/text.h"
#include "syscon/config/config_file.h"
#include "syscon/platform/sc_trace.h"

namespace zor {
namespace {

using Cursor = CScConfigParser::Cursor;

constexpr std::string_view kFileName = "system00.zeld";
constexpr std::string_view kSalvoEntryObject = "SalvoXpt";

constexpr NamedValue<EDeviceType> kDeviceTypes[] = {
    {EDeviceType::kController, "Controller"},
    {EDeviceType::kPanel, "Panel"},
    {EDeviceType::kRouter, "Router"},
    {EDeviceType::kKpc, "Kpc"},
};

constexpr NamedValue<EInterface> kInterfaces[] = {
    {EInterface::kVorda1, "VORDA1"}, {EInterface::kVorda2, "VORDA2"},
    {EInterface::kVorda3, "VORDA3"}, {EInterface::kVorda4, "VORDA4"},
    {EInterface::kCom1, "COM1"},     {EInterface::kCom2, "COM2"},
    {EInterface::kCom3, "COM3"},     {EInterface::kCom4, "COM4"},
    {EInterface::kCom5, "COM5"},     {EInterface::kCom6, "COM6"},
    {EInterface::kCom7, "COM7"},     {EInterface::kCom8, "COM8"},
    {EInterface::kCom9, "COM9"},     {EInterface::kCom10, "COM10"},
    {EInterface::kTcp, "TCP"},       {EInterface::kUdp, "UDP"},
};

constexpr NamedValue<EProtocolType> kProtocols[] = {
    {EProtocolType::BRIMAL, "BRIMAL"},
    {EProtocolType::PROBEL2, "PROBEL2"},
    {EProtocolType::PROBEL8, "PROBEL8"},
    {EProtocolType::SMS7000, "SMS7000"},
    {EProtocolType::JUPITER_ASCII, "JUPITER ASCII"},
    {EProtocolType::LEITCH_PASSTHROUGH, "LEITCH PASSTHROUGH"},
    {EProtocolType::TSL_UMD, "TSL UMD"},
    {EProtocolType::LAWO, "LAWO"},
    {EProtocolType::IVORDA_SLAVE, "IVORDA_SLAVE"},
    {EProtocolType::PIVOLAN, "PIVOLAN"},
    {EProtocolType::PIVOLAN_CLIENT, "PIVOLAN_CLIENT"},
    {EProtocolType::VORDA_DUMB, "VORDA_DUMB"},
    {EProtocolType::VORDA_KPC_ROUTER, "VORDA_KPC_ROUTER"},
    {EProtocolType::BRIMAL_ROUTER, "BRIMAL_ROUTER"},
};

constexpr NamedValue<ESystemMode> kSystemModes[] = {
    {ESystemMode::kSc, "sc"},
    {ESystemMode::kBridge, "bridge"},
};

// The objects whose number selects where later keys go.
constexpr NamedValue<int Cursor::*> kNumberedObjects[] = {
    {&Cursor::port, "Port"},      {&Cursor::device, "Device"},
    {&Cursor::salvo, "Salvo"},    {&Cursor::salvo_index, kSalvoEntryObject},
    {&Cursor::level, "ExtScLev"},
};

// The forms of values.
int32_t Decimal(const char* text) { return LeadingSigned(text); }
bool Flag(const char* text) { return Decimal(text) != 0; }
const char* Text(const char* text) { return text; }
char Initial(const char* text) { return text[0]; }
TSrcDest Number16(const char* text) { return ToSrcDest(Decimal(text)); }
TPeriod Period(const char* text) { return {Flag(text), static_cast<uint32_t>(Decimal(text))}; }

// Any character but a digit ends a byte. Unlike inet_addr, a number that is too big stays within
// its own byte.
in_addr Address(const char* text) {
  std::array<uint8_t, 4> bytes{};
  for (size_t i = 0; i < bytes.size() && *text != '\0'; ++text) {
    if (IsDigit(*text)) {
      bytes[i] = static_cast<uint8_t>(bytes[i] * 10 + (*text - '0'));
    } else {
      ++i;
    }
  }
  return MakeAddress(bytes[0], bytes[1], bytes[2], bytes[3]);
}

uint32_t CustomOptions(const char* text) {
  return text == std::string_view("panelstatus") ? TPortConfig::kCustomPanelStatus : 0;
}

template <auto& kNames>
auto OneOf(const char* text) {
  return Semantics::LookupName(text, kNames, decltype(kNames[0].value){});
}

// A key stores its value in a record of type `Record`.
template <typename Record>
using Setter = void (*)(Record&, const char* value);

template <auto kField, auto kConvert, typename Record>
void Set(Record& record, const char* value) {
  record.*kField = kConvert(value);
}

void SetServerAddress(TPortConfig& port, const char* value) {
  port.ClientIp = Address(value);
  port.TcpServer = false;
}

constexpr NamedValue<Setter<TPortConfig>> kPortKeys[] = {
    {Set<&TPortConfig::Interface, OneOf<kInterfaces>>, "Interface"},
    {Set<&TPortConfig::Protocol, OneOf<kProtocols>>, "Protocol"},
    {Set<&TPortConfig::Baudrate, Decimal>, "Baudrate"},
    {Set<&TPortConfig::Parity, Initial>, "Parity"},
    {Set<&TPortConfig::DataBits, Decimal>, "DataBits"},
    {Set<&TPortConfig::StopBits, Decimal>, "StopBits"},
    {Set<&TPortConfig::RS422Mode, Decimal>, "RS422Mode"},
    {Set<&TPortConfig::TcpPort, Decimal>, "TcpPort"},
    {Set<&TPortConfig::TcpPort, Decimal>, "UdpPort"},
    {SetServerAddress, "ClientIp"},
    {SetServerAddress, "RemoteIp"},
    {Set<&TPortConfig::SourceOffset, Decimal>, "SourceOffset"},
    {Set<&TPortConfig::DestinationOffset, Decimal>, "DestinationOffset"},
    {Set<&TPortConfig::ControllingProtocol, Flag>, "ControllingProtocol"},
    {Set<&TPortConfig::ControllingLevels, ParseLevelLetters>, "ControllingLevels"},
    {Set<&TPortConfig::ValidDestStart, Number16>, "ValidDestStart"},
    {Set<&TPortConfig::ValidDestEnd, Number16>, "ValidDestEnd"},
    {Set<&TPortConfig::ValidLevels, ParseLevelLetters>, "ValidLevels"},
    {Set<&TPortConfig::AllowUpdatesAsTakes, Flag>, "AllowUpdatesAsTakes"},
    {Set<&TPortConfig::PeriodicRefresh, Period>, "PeriodicRefresh"},
    {Set<&TPortConfig::PeriodicPoll, Period>, "PeriodicPoll"},
    {Set<&TPortConfig::ProtocolCustom, CustomOptions>, "ProtocolCustom"},
    {Set<&TPortConfig::RefreshOnConnection, Flag>, "RefreshOnConnection"},
};

constexpr NamedValue<Setter<TDeviceConfig>> kDeviceKeys[] = {
    {Set<&TDeviceConfig::deviceType, OneOf<kDeviceTypes>>, "deviceType"},
    {Set<&TDeviceConfig::deviceVorda, Decimal>, "deviceVorda"},
    {Set<&TDeviceConfig::deviceCode, Decimal>, "deviceCode"},
    {Set<&TDeviceConfig::deviceConfig, Text>, "deviceConfig"},
    {Set<&TDeviceConfig::deviceInterface, OneOf<kInterfaces>>, "deviceInterface"},
    {Set<&TDeviceConfig::deviceInterfaceId, Decimal>, "deviceInterfaceId"},
    {Set<&TDeviceConfig::deviceProtocol, OneOf<kProtocols>>, "deviceProtocol"},
    {Set<&TDeviceConfig::deviceIp, Address>, "deviceIp"},
    {Set<&TDeviceConfig::deviceLevels, ParseLevelLetters>, "deviceLevels"},
    {Set<&TDeviceConfig::deviceOptions, Text>, "deviceOptions"},
};

void SetSystemMode(CScConfig& config, const char* value) {
  config.systemMode = Semantics::LookupName(value, kSystemModes, config.systemMode);
}

constexpr NamedValue<Setter<CScConfig>> kSystemKeys[] = {
    {Set<&CScConfig::configName, Text>, "configName"},
    {SetSystemMode, "systemMode"},
    {Set<&CScConfig::targetZorServer, Flag>, "targetZorServer"},
    {Set<&CScConfig::EarlyTime, Decimal>, "EarlyTime"},
    {Set<&CScConfig::LateTime, Decimal>, "LateTime"},
    {Set<&CScConfig::ProcessDelay, Decimal>, "ProcessDelay"},
    {Set<&CScConfig::TimeChangeWindow, Decimal>, "TimeChangeWindow"},
};

TSrcDest Index16(const char* text) { return ToSrcDest(ParseIndex(text)); }

constexpr NamedValue<Setter<TCrosspoint>> kSalvoKeys[] = {
    {Set<&TCrosspoint::source, Index16>, "salvoXptSrc"},
    {Set<&TCrosspoint::dest, Index16>, "salvoXptDest"},
    {Set<&TCrosspoint::levels, ParseLevelLetters>, "salvoXptLevels"},
};

constexpr NamedValue<std::array<TLevel, kScLevels> CScConfig::*> kLevelKeys[] = {
    {&CScConfig::TrigLev, "TrigLev"},
    {&CScConfig::UpdateLev, "UpdateLev"},
};

// Does nothing when `key` is none of `keys`, or there is no such record.
template <typename Record, size_t kCount>
void Apply(const NamedValue<Setter<Record>> (&keys)[kCount], Record* record, const char* key,
           const char* value) {
  const Setter<Record> set = Semantics::LookupName(key, keys, {});
  if (set != nullptr && record != nullptr) set(*record, value);
}

constexpr TCrosspoint kNoCrosspoint = {kInvalidSrcDest, kInvalidSrcDest, 0};

}  // namespace

bool CScConfigParser::Init(std::string_view directory, CScConfig* pConfig) {
  ZOR_ASSERT(pConfig != NULL);
  const int level = cursor_.level;
  cursor_ = {};
  cursor_.config = pConfig;
  cursor_.level = level;
  cursor_.crosspoint = kNoCrosspoint;
  pConfig->Reset();

  const TPath path = JoinPath(directory, kFileName);
  ScTrace(ScTraceCategory::kConfiguration, "Load file %s\n", path.c_str());
  ParseConfigFile(path, *this);
  return true;
}

void CScConfigParser::ObjectBegin() {
  const context_t* const object = CurrentContext();
  if (object == nullptr) return;
  if (const auto index = LookupName(object->name, kNumberedObjects, {})) {
    cursor_.*index = ParseIndex(object->argument);
  }
  if (object->name == kSalvoEntryObject) cursor_.crosspoint = kNoCrosspoint;
}

void CScConfigParser::ObjectEnd() {
  const context_t* const object = CurrentContext();
  if (object == nullptr || object->name != kSalvoEntryObject) return;
  TSalvo* const salvo = cursor_.config->GetSalvo(cursor_.salvo);
  const TCrosspoint& entry = cursor_.crosspoint;
  if (salvo != nullptr && entry.levels != 0 && IsScDest(entry.dest) && IsScSource(entry.source)) {
    salvo->Store(cursor_.salvo_index, entry);
  }
}

void CScConfigParser::DataItem(const char* key, const char* /*op*/, const char* value) {
  if (value == nullptr) return;
  CScConfig& config = *cursor_.config;
  Apply(kPortKeys, config.GetPort(cursor_.port), key, value);
  Apply(kDeviceKeys, config.GetDevice(cursor_.device), key, value);
  Apply(kSystemKeys, &config, key, value);
  Apply(kSalvoKeys, &cursor_.crosspoint, key, value);
  const auto masks = LookupName(key, kLevelKeys, {});
  if (masks != nullptr && IsScLevel(cursor_.level)) {
    (config.*masks)[cursor_.level] = ParseLevelLetters(value);
  }
}

}  // namespace zor
