/*
 * Turns one exception from the configuration file into changes to a configuration bank. A table
 * row gives the name of a kind of exception, how its value is read, and the bank setters for all
 * outputs or inputs and for ranges of them. Applying an exception needs its row already found; it
 * drops incomplete ones, converts the value and calls the row's setters, or goes straight to the
 * bank for the kinds that have none.
 */
#include "router/config/config_exception.h"

namespace zor {

using Bank = CFrameConfig;

// A setter left null means that the kind has no such part, and that part of an exception is passed
// over.
struct ExceptionType {
  using SetAll = void (Bank::*)(uint8_t value);
  using SetRange = void (Bank::*)(uint16_t start, uint8_t value, uint16_t count);

  // How the file's value becomes the setting.
  enum class Meaning {
    kFlag,
    // For settings that say "off": a file value of 0 sets the off flag to 1, and any other value
    // clears it.
    kInvertedFlag,
    kByte,
    kPlane,
    // These have no setters of the common form.
    kPriority,
    kTakeOptions,
    kKv2Mode,
  };

  std::string_view name;
  Meaning meaning;
  SetAll all_outputs = nullptr;
  SetRange output_range = nullptr;
  SetAll all_inputs = nullptr;
  SetRange input_range = nullptr;
  SetRange fix_outputs = nullptr;  // An output that is given its own setting keeps it.
};

namespace {

using enum ExceptionType::Meaning;

constexpr ExceptionType exceptionTypeNames[] = {
    {"Timing Plane", kPlane, &Bank::SetDefaultTimingPlane, &Bank::SetOutputTimingPlaneRange,
     &Bank::SetAllInputTimingPlanes, &Bank::SetInputTimingPlaneRange,
     &Bank::SetForceFixedTimingPlaneRange},
    {"Input Equalisation", kInvertedFlag, nullptr, nullptr, &Bank::SetAllInputEqualisationOff,
     &Bank::SetInputEqualisationOffRange},
    {"Output Reclocking", kFlag, &Bank::SetAllOutputReclocking, &Bank::SetOutputReclockingRange,
     &Bank::SetAllInputReclocking, &Bank::SetInputReclockingRange,
     &Bank::SetForceFixedReclockingRange},
    {"Auto Reclocker Bypass", kFlag, &Bank::SetAllOutputAutoBypass, &Bank::SetOutputAutoBypassRange,
     &Bank::SetAllInputAutoBypass, &Bank::SetInputAutoBypassRange,
     &Bank::SetForceFixedAutoBypassRange},
    {"Disable 177 Mode", kFlag, &Bank::SetAllOutputDisable177, &Bank::SetOutputDisable177Range,
     &Bank::SetAllInputDisable177, &Bank::SetInputDisable177Range,
     &Bank::SetForceFixedDisable177Range},
    {"Force Output Standard", kByte, &Bank::SetAllOutputStandards, &Bank::SetOutputStandardRange,
     &Bank::SetAllInputStandards, &Bank::SetInputStandardRange, &Bank::SetForceFixedStandardRange},
    {"Output Slew Rate", kFlag, &Bank::SetAllOutputSlewRates, &Bank::SetOutputSlewRateRange,
     &Bank::SetAllInputSlewRates, &Bank::SetInputSlewRateRange, &Bank::SetForceFixedSlewRateRange},
    {"Force Fixed Output Timing Plane", kFlag, &Bank::SetAllForceFixedTimingPlane,
     &Bank::SetForceFixedTimingPlaneRange},
    {"Force Fixed Output Reclocking", kFlag, &Bank::SetAllForceFixedReclocking,
     &Bank::SetForceFixedReclockingRange},
    {"Force Fixed Output Auto Bypass", kFlag, &Bank::SetAllForceFixedAutoBypass,
     &Bank::SetForceFixedAutoBypassRange},
    {"Force Fixed Output Disable 177", kFlag, &Bank::SetAllForceFixedDisable177,
     &Bank::SetForceFixedDisable177Range},
    {"Force Fixed Output Standard", kFlag, &Bank::SetAllForceFixedStandard,
     &Bank::SetForceFixedStandardRange},
    {"Force Fixed Output Slew Rate", kFlag, &Bank::SetAllForceFixedSlewRate,
     &Bank::SetForceFixedSlewRateRange},
    {"Xpt Redundancy Output Priority", kPriority},
    // The numbers of an input range are taken as outputs, here and for the priority.
    {"Enable High Drive", kFlag, &Bank::SetAllHighDrive, &Bank::SetHighDriveRange, nullptr,
     &Bank::SetHighDriveRange},
    {"Monitoring Take Options", kTakeOptions},
    {"Enable KV2 Redundancy Mode", kKv2Mode},
};

struct Span {
  uint16_t start;
  uint16_t count;
};

// Turns an inclusive range counted from 1 into a start from 0 and a count: 5 to 8 gives start 4
// and count 8 - 4 = 4. With either end missing there is no span.
std::optional<Span> SpanOf(const ConfigException::Range& range) {
  if (!range.start || !range.stop) return std::nullopt;
  const auto start = static_cast<uint16_t>(static_cast<uint16_t>(*range.start) - 1);
  return Span{start, static_cast<uint16_t>(static_cast<uint16_t>(*range.stop) - start)};
}

bool IsGlobal(const ConfigException& e) {
  return !e.inputs.start && !e.inputs.stop && !e.outputs.start && !e.outputs.stop;
}

void ApplySetting(Bank& bank, const ConfigException& exception, uint8_t value) {
  const ExceptionType& type = *exception.type;
  if (IsGlobal(exception)) {
    for (const auto set : {type.all_outputs, type.all_inputs}) {
      if (set != nullptr) (bank.*set)(value);
    }
    return;
  }
  const auto apply = [&bank](ExceptionType::SetRange set, std::optional<Span> span, uint8_t to) {
    if (set != nullptr && span) (bank.*set)(span->start, to, span->count);
  };
  apply(type.input_range, SpanOf(exception.inputs), value);
  apply(type.output_range, SpanOf(exception.outputs), value);
  // The 1 marks the outputs as fixed whatever `value` is, so an output explicitly set to 0 keeps
  // its 0 too.
  apply(type.fix_outputs, SpanOf(exception.outputs), 1);
}

}  // namespace

// The name must match in full, letter case included. The result points into a static table, so it
// stays valid for the whole run.
const ExceptionType* FindExceptionType(std::string_view name) {
  for (const ExceptionType& type : exceptionTypeNames) {
    if (type.name == name) return &type;
  }
  return nullptr;
}

void ApplyException(CFrameConfig& bank, const ConfigException& exception) {
  if (exception.type == nullptr || !exception.value) return;
  const std::optional<Span> spans[] = {SpanOf(exception.inputs), SpanOf(exception.outputs)};
  // A range with just one end makes the exception neither global nor a span; without a complete
  // range beside it, nothing is applied.
  if (!IsGlobal(exception) && !spans[0] && !spans[1]) return;

  // Flags test all 16 bits, so 256 counts as on although its low byte is 0.
  const auto word = static_cast<uint16_t>(*exception.value);
  const auto byte = static_cast<uint8_t>(word);
  switch (exception.type->meaning) {
    case kFlag:
      return ApplySetting(bank, exception, word != 0);
    case kInvertedFlag:
      return ApplySetting(bank, exception, word == 0);
    case kPlane:
      // A plane the bank does not have is ignored, which leaves the earlier setting in place.
      if (byte >= Bank::kTimingPlanes) return;
      [[fallthrough]];
    case kByte:
      return ApplySetting(bank, exception, byte);
    case kPriority:
      // Naming a span is what gives the priority: the value is not passed on, and a global
      // exception sets nothing.
      for (const auto& span : spans) {
        if (span) bank.SetXptRedundancyPriorityRange(span->start, span->count);
      }
      return;
    case kTakeOptions:
      // Holds for the whole bank, so a range plays no part here or in the next case.
      return bank.SetMonitoringTakeOptions(byte);
    case kKv2Mode:
      return bank.SetKv2RedundancyMode(word);
  }
}

}  // namespace zor
