#include "router/config/frame_config_reader.h"

#include <array>
#include <string_view>

#include "base/byte_order.h"
#include "base/text.h"
#include "kernel/console.h"
#include "zeld/file_buf.h"
#include "zeld/parser.h"

namespace zor {
namespace {

using Bank = CFrameConfig;

// The objects that have keys. The rest (KnownFrames, ZOR, KnownCards ...) only group these.
enum class Object {
  kOther,
  kConfigSettings,
  kRouterConfig,
  kNetworkSettings,
  kKnownDefaults,
  kTimingPlane,
  kException,
  kSubFrame,
  kNetNode,
  kOutputCard,
  kXptCard,
  kInputMonitor,
  kOutputMonitor,
  kDst,
};
using enum Object;

constexpr NamedValue<Object> frameConfigObjects[] = {
    {kDst, "DST"},
    {kConfigSettings, "ConfigSettings"},
    {kConfigSettings, "Configsettings"},
    {kRouterConfig, "RouterConfig"},
    {kNetworkSettings, "NetworkSettings"},
    {kKnownDefaults, "KnownDefaults"},
    {kTimingPlane, "TimingPlane"},
    {kException, "Exception"},
    {kSubFrame, "SubFrame"},
    {kNetNode, "NetNode"},
    {kOutputCard, "OutputCard"},
    {kXptCard, "XptCard"},
    {kInputMonitor, "InputMonitor"},
    {kOutputMonitor, "OutputMonitor"},
};

Object ObjectOf(const context_t* context) {
  return context != nullptr ? Semantics::LookupName(context->name, frameConfigObjects, kOther)
                            : kOther;
}

// Up to four runs of digits, each ended by any other character: "10.20.0.1", "1,2,17,17".
std::array<uint32_t, 4> FourNumbers(std::string_view text) {
  std::array<uint32_t, 4> numbers{};
  size_t index = 0;
  for (const char c : text) {
    if (IsDigit(c)) {
      numbers[index] = numbers[index] * 10 + static_cast<uint32_t>(c - '0');
    } else if (++index == numbers.size()) {
      break;
    }
  }
  return numbers;
}

// One assignment, with all that it may change. Numbers too large for a field keep their low bits.
struct Item {
  Bank& bank;
  ConfigException& exception;
  uint32_t sub_frame;
  uint32_t index;  // The argument of the enclosing object, counted from 0.
  const char* text;

  int32_t number() const { return LeadingSigned(text); }
  bool flag() const { return number() != 0; }
  uint8_t byte() const { return static_cast<uint8_t>(number()); }
  uint16_t half() const { return static_cast<uint16_t>(number()); }
  // In an exception, -1 is as good as leaving the key out.
  std::optional<int32_t> given() const {
    return number() != -1 ? std::optional(number()) : std::nullopt;
  }
  Bank::Octets octets() const {
    Bank::Octets result;
    std::ranges::transform(FourNumbers(text), result.begin(),
                           [](uint32_t n) { return static_cast<uint8_t>(n); });
    return result;
  }

  uint8_t frame() const { return static_cast<uint8_t>(sub_frame); }
  uint8_t card() const { return static_cast<uint8_t>(index); }

  // A default is an exception without a range.
  void SetDefault(std::string_view type, int32_t value) const {
    ApplyException(bank, {FindExceptionType(type), value, {}, {}});
  }

  void SetMonitor(void (Bank::*set)(uint16_t, size_t)) const {
    if (bank.monitorCard) (bank.*set)(static_cast<uint16_t>(half() - 1), index);
  }

  // "main card, redundant card, main port, redundant port"
  void SetRoutes(size_t table) const {
    const auto numbers = FourNumbers(text);
    for (size_t path = 0; path < Bank::kRoutePaths; ++path) {
      bank.SetRoute(static_cast<uint16_t>(index), path, static_cast<uint8_t>(numbers[path]),
                    static_cast<uint16_t>(numbers[Bank::kRoutePaths + path]), table);
    }
  }
};

struct Key {
  Object object;
  std::string_view name;
  void (*apply)(const Item&);
};

// Files also carry fromPlandesk and timingPlanes, for which this controller has no use.
constexpr Key frameConfigKeys[] = {
    {kDst, "route", [](auto& i) { i.SetRoutes(0); }},
    {kDst, "routeEI", [](auto& i) { i.SetRoutes(1); }},

    {kConfigSettings, "systemName", [](auto& i) { i.bank.SetSystemName(i.text); }},

    {kRouterConfig, "InputSize", [](auto& i) { i.bank.SetInputSize(i.half()); }},
    {kRouterConfig, "OutputSize", [](auto& i) { i.bank.SetOutputSize(i.half()); }},
    {kRouterConfig, "redundantControl", [](auto& i) { i.bank.SetRedundantControl(i.flag()); }},
    {kRouterConfig, "redundantXpts", [](auto& i) { i.bank.SetRedundantXpts(i.byte()); }},
    {kRouterConfig, "psuBricks", [](auto& i) { i.bank.SetPsuBricks(i.byte()); }},
    {kRouterConfig, "monitorCard",
     [](auto& i) {
       i.bank.SetMonitorCard(i.flag());
       i.bank.MonitorCardChanged();
     }},
    {kRouterConfig, "monitorCardType", [](auto& i) { i.bank.SetMonitorCardType(i.text); }},
    {kRouterConfig, "subFrameCount", [](auto& i) { i.bank.SetSubFrameCount(i.byte()); }},

    {kNetworkSettings, "cardGateway", [](auto& i) { i.bank.SetCardGateway(i.octets()); }},
    {kNetworkSettings, "baseCardIp", [](auto& i) { i.bank.SetBaseCardIp(i.octets()); }},
    {kNetworkSettings, "cardSubnet", [](auto& i) { i.bank.SetCardSubnet(i.octets()); }},
    {kNetworkSettings, "cardBroadcast", [](auto& i) { i.bank.SetCardBroadcast(i.octets()); }},
    {kNetworkSettings, "forceIpViaDorn", [](auto& i) { i.bank.SetForceIpViaDorn(i.byte()); }},

    {kKnownDefaults, "defTimingPlane", [](auto& i) { i.SetDefault("Timing Plane", i.byte()); }},
    {kKnownDefaults, "inputEqualisation",
     [](auto& i) { i.SetDefault("Input Equalisation", i.flag()); }},
    {kKnownDefaults, "outputReclocking",
     [](auto& i) { i.SetDefault("Output Reclocking", i.flag()); }},
    {kKnownDefaults, "autoBypass",
     [](auto& i) { i.SetDefault("Auto Reclocker Bypass", i.flag()); }},
    {kKnownDefaults, "disable177", [](auto& i) { i.SetDefault("Disable 177 Mode", i.flag()); }},
    {kKnownDefaults, "forceOutputStd",
     [](auto& i) { i.SetDefault("Force Output Standard", i.byte()); }},
    {kKnownDefaults, "outputSlewRate", [](auto& i) { i.SetDefault("Output Slew Rate", i.flag()); }},

    {kTimingPlane, "ref", [](auto& i) { i.bank.SetTimingPlaneRef(i.index, i.byte()); }},
    {kTimingPlane, "format", [](auto& i) { i.bank.SetTimingPlaneFormat(i.index, i.byte()); }},
    {kTimingPlane, "offset", [](auto& i) { i.bank.SetTimingPlaneOffset(i.index, i.half()); }},
    {kTimingPlane, "switchPoint",
     [](auto& i) { i.bank.SetTimingPlaneSwitchPoint(i.index, i.flag()); }},

    {kException, "exceptionType", [](auto& i) { i.exception.type = FindExceptionType(i.text); }},
    {kException, "exceptionValue", [](auto& i) { i.exception.value = i.given(); }},
    {kException, "exceptionInputStart", [](auto& i) { i.exception.inputs.start = i.given(); }},
    {kException, "exceptionInputStop", [](auto& i) { i.exception.inputs.stop = i.given(); }},
    {kException, "exceptionOutputStart", [](auto& i) { i.exception.outputs.start = i.given(); }},
    {kException, "exceptionOutputStop", [](auto& i) { i.exception.outputs.stop = i.given(); }},

    {kSubFrame, "SubFrameAddress", [](auto& i) { i.bank.SetSubFrameAddress(i.frame(), i.byte()); }},
    {kNetNode, "IpAddress",
     [](auto& i) { i.bank.SetCardIp(i.sub_frame, i.card(), LoadBe32(i.octets().data())); }},
    {kOutputCard, "Outputs",
     [](auto& i) {
       i.bank.SetOutputCard(i.frame(), i.card(), i.byte(), Bank::OutputCardField::kOutputs);
     }},
    {kXptCard, "Inputs",
     [](auto& i) {
       i.bank.SetXptCard(i.frame(), i.card(), i.half(), Bank::XptCardField::kInputs);
     }},
    {kXptCard, "Outputs",
     [](auto& i) {
       i.bank.SetXptCard(i.frame(), i.card(), i.half(), Bank::XptCardField::kOutputs);
     }},

    {kInputMonitor, "monDst", [](auto& i) { i.SetMonitor(&Bank::SetInputMonitor); }},
    {kOutputMonitor, "monDst", [](auto& i) { i.SetMonitor(&Bank::SetOutputMonitor); }},
};

uint32_t IndexOf(const context_t& context) {
  return static_cast<uint32_t>(LeadingSigned(context.argument)) - 1;
}

}  // namespace

void CFrameConfigSemantics::Begin(CFrameConfig& target) {
  bank = &target;
  currentSubFrame = 0;
  highestSubFrame = 0;
  exception = {};
  SetFrameConfigDefaults(target);
}

void CFrameConfigSemantics::ObjectBegin() {
  const Object object = ObjectOf(CurrentContext());
  if (object == kException) {
    exception = {};
  } else if (object == kSubFrame) {
    currentSubFrame = IndexOf(*CurrentContext());
    if (currentSubFrame < Bank::kSubFrames && currentSubFrame >= highestSubFrame) {
      highestSubFrame = static_cast<uint8_t>(currentSubFrame + 1);
      bank->SetSubFrameCount(highestSubFrame);
    }
  }
}

void CFrameConfigSemantics::ObjectEnd() {
  if (ObjectOf(CurrentContext()) == kException) ApplyException(*bank, exception);
}

void CFrameConfigSemantics::DataItem(const char* key, const char*, const char* value) {
  if (key == nullptr || value == nullptr) return;
  const Object object = ObjectOf(CurrentContext());
  for (const Key& row : frameConfigKeys) {
    if (row.object == object && row.name == key) {
      return row.apply({*bank, exception, currentSubFrame, IndexOf(*CurrentContext()), value});
    }
  }
}

bool ConfigParser(Semantics& semantics, const char* path) {
  EFileBuf file;
  file.Init(path);
  if (file.Open('r') == nullptr) {
    printf("ConfigParser:File %s not found\n", path);
    return false;
  }
  Parser parser;
  parser.Init(&file, &semantics);
  return parser.parse() == Parser::kOk;
}

bool LoadFrameConfig(CFrameConfigSemantics& semantics, const char* path, CFrameConfig& bank) {
  semantics.Begin(bank);
  printf("Loading file %s ...\n", path);
  return ConfigParser(semantics, path);
}

}  // namespace zor
