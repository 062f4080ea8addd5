// The submenus that work the router: path tests, the card link with its chop tests, and failover.
// The operator counts inputs and outputs from 1.
#include "app/chop_tests.h"
#include "app/menu/prompts.h"
#include "app/menu/router_display.h"
#include "app/menu/submenus.h"
#include "base/text.h"
#include "kernel/console.h"
#include "kernel/critical_section.h"
#include "router/cards/path_tests.h"
#include "router/control/control_state.h"
#include "router/link/dorn_link.h"
#include "storage/nv_store.h"

namespace zor {
namespace {

constexpr size_t kSignalDigits = 4;

// ---- Video path self test ----

TSrcDest input_a = 0;
TSrcDest input_b = 1;

void ShowTestInputs() {
  puts("WARNING: Running video route test will change ALL video outputs!");
  printf("Input A = %d, Input B = %d\n", input_a + 1, input_b + 1);
}

void SetTestInput(std::string_view prompt, TSrcDest& input) {
  if (const auto number = NumberIn(Ask(prompt, kSignalDigits), 1, kMaxInputs)) input = *number - 1;
}

void RunFastTest() {
  if (menuConfirm("This will change all router outputs") && pRouter != nullptr) {
    VideoPathTest(*pRouter, input_a, input_b, /*stop_on_error=*/false);
  }
}

std::optional<uint32_t> AskTestOutput(std::string_view prompt) {
  return NumberIn(Ask(prompt, 7), 1, kMaxOutputs, "Output out of range!");
}

void RunFullTest() {
  const auto first = AskTestOutput("Enter the start output number (1-X) > ");
  if (!first) return;
  const auto last = AskTestOutput("Enter the end output number (1-X) > ");
  if (last && menuConfirm("This will change router outputs") && pRouter != nullptr) {
    SystemMappingTest(*pRouter, input_a, input_b, *first - 1, *last - 1);
  }
}

constexpr MenuNode kVideoPathEntries[] = {
    Action("Set input A", [] { SetTestInput("Enter the input number (A) > ", input_a); }),
    Action("Set input B", [] { SetTestInput("Enter the input number (B) > ", input_b); }),
    Action("Run fast output test", RunFastTest),
    Action("Run full output test", RunFullTest),
};

// ---- Dorn Information ----

void ToggleChop() {
  constexpr uint32_t kChopPeriodMs = 500;
  if (!menuConfirm("This will change most router outputs")) return;
  output_chop.period_ms = output_chop.period_ms == 0 ? kChopPeriodMs : 0;
}

// Asks until the answer starts with a digit.
std::optional<uint32_t> AskChopNumber(std::string_view prompt, uint32_t low = 0,
                                      uint32_t high = UINT32_MAX) {
  Answer answer = Ask(prompt, kSignalDigits);
  while (!IsDigit(answer.text[0])) answer = Ask("invalid, try again > ", kSignalDigits);
  return NumberIn(answer, low, high);
}

void ChopSource() {
  if (!menuConfirm("This will change the live route to a specified output")) return;
  const auto period = AskChopNumber("Enter time period in frames: ");
  if (!period) return;
  const auto reference = AskChopNumber("Enter switching reference (1 = 50Hz, 2 = 60Hz): ");
  if (!reference) return;
  const auto output = AskChopNumber("Enter output number (1..n): ", 1, MAX_DESTS);
  if (!output) return;
  const auto source_one = AskChopNumber("Enter source one (1..n): ", 1, kMaxInputs);
  if (!source_one) return;
  const auto source_two = AskChopNumber("Enter source two (1..n): ", 1, kMaxInputs);
  if (!source_two) return;

  // A test that is already running must not see half of the new setting.
  const CriticalSection critical;
  source_switch.reference = *reference;
  source_switch.output = *output;
  source_switch.source_one = *source_one;
  source_switch.source_two = *source_two;
  source_switch.period_frames = *period;
}

constexpr MenuNode kDornEntries[] = {
    Action("Dorn card information", dornPrintCardInfo),
    Action("Reset Dorn card information", dornResetCardInfo),
    Action("Dorn statistics", dornShowStats),
    Action("Toggle Chop State", ToggleChop),
    Action("Chop Source", ChopSource),
};

// ---- Redundancy Information ----

// Shows what is stored, which an edit changes only once it is saved.
void ShowFailover() {
  constexpr std::string_view kRule = "-------------------------";
  uint8_t enabled = 0;
  if (nvRead({&enabled, 1}, kNvAutoFailover) != 1) {
    puts("Error when reading data");
    return;
  }
  puts(kRule);
  printf("Automatic fail over : %s \n", enabled != 0 ? "Enabled" : "Disabled");
  puts(kRule);
}

void EnableFailover() {
  if (const auto on = AskYesNo("Enable auto failover[y/n] > ")) SetAutoFailoverEnabled(*on);
}

int SaveFailover() {
  if (!CommitSettings(SaveAutoFailoverOption())) puts("Error in updating the data");
  return 0;
}

constexpr MenuNode kRedundancyEntries[] = {
    Action("Show output priority for redundancy", ShowRouter<&RouterDisplays::ShowOutputPriority>),
    Action("Enable automatic failover", EnableFailover),
};

}  // namespace

constexpr MenuNode kVideoPathMenu =
    Submenu("Video path self test", kVideoPathEntries, ShowTestInputs);
constexpr MenuNode kDornMenu = Submenu("Dorn Information", kDornEntries);
constexpr MenuNode kRedundancyMenu =
    Submenu("Redundancy Information", kRedundancyEntries, ShowFailover, SaveFailover);

}  // namespace zor
