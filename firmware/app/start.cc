/*
 * Brings the board from the boot loader to a running scheduler in a fixed order. The boot
 * variables settle the board's revision, build and memory size, which the address map, the
 * messages and the kernel then use. Clocks come before the console, and the console before the
 * banner and the product check, which can halt the board. The thread that carries on the start-up
 * is created last.
 */
#include "app/start.h"

#include <array>
#include <span>

#include "app/init.h"
#include "base/version.h"
#include "board/address_map.h"
#include "board/board_info.h"
#include "board/console_device.h"
#include "board/cpm/clocks.h"
#include "board/front_panel/display.h"
#include "board/inputs.h"
#include "board/pci/host_bridge.h"
#include "board/run_state.h"
#include "board/watchdog.h"
#include "kernel/boot_environment.h"
#include "kernel/console.h"
#include "kernel/rtx.h"
#include "kernel/thread.h"
#include "kernel/time.h"
#include "kernel/trace.h"

namespace zor {
namespace {

constexpr std::array kProducts = {"ZOR-FC"};

constexpr uint32_t kDefaultMemorySize = 0x1fc0000;
constexpr uint32_t kEarlyFlashWindow = 0x2000000;
constexpr uint32_t kFlashWindow = 0x10000000;
// Kept as a fraction because the input clock, 200,000,000 / 3 or about 66.67 MHz, is not a whole
// number of hertz.
constexpr uint32_t kInputClockNumerator = 200'000'000;
constexpr uint32_t kInputClockDivisor = 3;
// At about 10 ns an iteration this holds the display for some 0.2 s.
constexpr uint32_t kReadableDisplayLoops = 20'000'000;
constexpr int kInitPriority = 27;

ProductText product_text;
kthread_t init_thread;

// Valid only once busClockHz has been set from the clock module. A 100 MHz bus gives 25 MHz.
uint32_t TimeBaseHz() { return busClockHz / 4; }

int RevisionNumber(const char* text) {
  constexpr std::array kRevisions = {"1", "A", "B", "C", "D", "E", "F"};
  if (text == nullptr) return 0;
  size_t index = 0;
  while (index < kRevisions.size() && !EqualsIgnoringCase(text, kRevisions[index])) ++index;
  // Known revisions count from 1: "1" gives 1, "A" gives 2 and "F" gives 7. Any other text runs
  // off the table and gives 8, while an unset variable gives 0, so the two cases stay distinct.
  return static_cast<int>(index + 1);
}

uint32_t NumberVariable(const char* name, uint32_t otherwise) {
  const char* const value = getenv(name);
  return value != nullptr ? LeadingUnsigned(value, kBaseFromPrefix) : otherwise;
}

void PrintBanner() {
  constexpr std::string_view kStars =
      "*************************************************************";
  puts("");
  puts(kStars);
  puts("ZOR-FC APPLICATION CODE");
  puts("Frame controller of the ZOR video router");
  printf("Version %d.%02d %s  Date: %s\n", kVersionMajor, kVersionMinor, kBuildTag, kBuildDate);
  printf("Built by %s.\n", "USER");
  puts(kStars);
  boardStartupHook();
  puts("");
  puts("Starting init_main()");
  space_dump();
  printf("board_rev = %d\n", boardRevision);
  watchdogKick();
}

void ShowBusClock() {
  frontDisplayInit();
  frontDisplayText("INIT");
  // The remainder keeps the number to three digits, so that the text fits its four characters:
  // 66,666,666 Hz shows as F066.
  frontDisplayText(Format<4>("F%03u", busClockHz / 1'000'000 % 1000));
  cpu_delay_loops(kReadableDisplayLoops);
  watchdogKick();
}

void PrintEnvironment() {
  for (unsigned i = 0; environ != nullptr && environ[i] != nullptr; ++i) {
    printf("%u. %s\n", i, environ[i]);
    // Served for each line, since the number of variables is not known and printing them all could
    // outlast the watchdog.
    watchdogKick();
  }
}

// The watchdog goes unserved, so the board starts again and again until the variable is set.
[[noreturn]] void HaltOnMismatch() {
  puts("ERROR: software/hardware mismatch.");
  puts("System halted.");
  frontDisplayText("PERR");
  cpu_halt();
}

void PrintBoardVariables() {
  // Marks a value as a default by whether the variable exists, not by comparing values, so a
  // variable set to the default is printed without the mark.
  const auto origin = [](const char* name) { return getenv(name) != nullptr ? "" : " (default)"; };
  printf("BRDREV=%s%s\n", boardRevisionText.c_str(), origin("BRDREV"));
  printf("BRDBLD=%d%s\n", boardBuild, origin("BRDBLD"));
  watchdogKick();
}

}  // namespace

const char* productName() { return kProducts.front(); }

bool checkProduct(ProductText* product) {
  const char* const value = getenv("PROD");
  if (value == nullptr) {
    puts("ERROR\nERROR: PROD environment variable not set.");
    puts("PROD should be set to one of the following:");
    for (const char* name : kProducts) printf("  %s\n", name);
    return false;
  }
  const FixedString<31> found(value);
  printf("PROD=%s\n", found.c_str());
  for (const std::string_view name : kProducts) {
    if (found != name) continue;
    puts("Product check OK.");
    if (product != nullptr) *product = name;
    return true;
  }
  puts("ERROR");
  for (const char* name : kProducts) {
    printf("ERROR: PROD is \"%s\", expecting \"%s\".\n", found.c_str(), name);
  }
  return true;
}

void PrepareProcessor(int argc, const char* const* argv) {
  const char* const revision = getenv("BRDREV");
  boardRevision = RevisionNumber(revision);
  // Without the variable the text keeps its initial value, which PrintBoardVariables then shows as
  // the default.
  if (revision != nullptr) boardRevisionText = revision;
  if (IsEarlyBoard()) MoveInternalRegisters();
  // From here on the watchdog has to be served by hand, hence the kicks throughout the later
  // steps. A slow step added among them needs its own.
  watchdogEnable();

  boardBuild = static_cast<int>(NumberVariable("BRDBLD", 0));
  TraceMask = NumberVariable("TRACE", 0);
  memorySize = NumberVariable("_MEMSIZE", kDefaultMemorySize);
  claimAddressSpaces(memorySize, IsEarlyBoard() ? kEarlyFlashWindow : kFlashWindow);
  // Skips the program name in the first argument. The word may stand anywhere after it but must
  // match exactly; other arguments are ignored.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "upgrade") upgradeMode = true;
  }

  cpm_clock_init(kInputClockNumerator, kInputClockDivisor);
  busClockHz = cpm_clocks().bus;
  tb_set_frequency(TimeBaseHz());  // The console's time-outs need it before the kernel is there.
  // The revision and build read above are reported later, by PrintBanner and PrintBoardVariables,
  // because the console is only set up here.
  cninit(ConsoleUart::kSmc1);
  watchdogKick();
}

void PrepareKernel() {
  mpc8250_show_windows(PciDirection::kInbound);
  initBoardPins();
  // Relies on PrepareProcessor for both values: the bus clock behind the tick rate, and the memory
  // size.
  rtx_init(TimeBaseHz(), memorySize);
  watchdogKick();
}

void PrepareSystem(int argc, const char* const* argv) {
  PrepareProcessor(argc, argv);
  PrintBanner();
  ShowBusClock();
  PrintEnvironment();
  if (!checkProduct(&product_text)) HaltOnMismatch();
  PrintBoardVariables();
  PrepareKernel();
  // The thread is only created here; it cannot run before main enters the scheduler, so the
  // message below still comes first.
  kthread_create(init_thread, "init", kInitPriority, init_main, nullptr);
  puts("starting the kernel");
}

int main(int argc, const char* const* argv) {
  PrepareSystem(argc, argv);
  rtx_run();
}

}  // namespace zor
