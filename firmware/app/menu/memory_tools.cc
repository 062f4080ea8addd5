#include "app/menu/memory_tools.h"

#include "app/menu/prompts.h"
#include "base/text.h"
#include "kernel/console.h"
#include "kernel/timer.h"

namespace zor {
namespace {

constexpr uint32_t kLocationsPerStep = 256;
constexpr uint32_t kPauseUs = 50;

int HexDigitsOf(const MenuMemory& memory) { return memory.bits / 4; }

Answer AskOffset(const MenuMemory& memory) {
  const int last = memory.size - 1;
  return Ask(Format<80>("Enter the %s (%d - %d) > ", memory.offset_noun, 0, last),
             memory.offset_digits);
}

void PrintLocation(const MenuMemory& memory, int offset, unsigned value) {
  printf("offset %d val 0x%0*x\n", offset, HexDigitsOf(memory), value);
}

// The pattern counts up from 1 and skips 0. Its odd period shows up a stuck address line.
bool RunPass(const MenuMemory& memory, bool writing) {
  puts(writing ? "writing..." : "reading...");
  const uint32_t period = (1u << memory.bits) - 1;
  int countdown = (memory.size - 1) / kLocationsPerStep;
  for (uint32_t offset = 0; offset < memory.size; ++offset) {
    const uint32_t pattern = offset % period + 1;
    if (writing) memory.write(offset, pattern);
    if (const uint32_t found = memory.read(offset); found != pattern) {
      memory.report_mismatch(offset, pattern, found);
      return false;
    }
    if (offset % kLocationsPerStep == 0) {
      printf("%d\n", countdown--);
      kthread_sleep_us(kPauseUs);
    }
  }
  return true;
}

}  // namespace

void ReadLocation(const MenuMemory& memory) {
  const uint32_t offset = LeadingUnsigned(AskOffset(memory).text);
  if (offset < memory.size) PrintLocation(memory, offset, memory.read(offset));
}

void WriteLocation(const MenuMemory& memory) {
  const std::optional<uint32_t> offset = NumberOf(AskOffset(memory));
  if (!offset || *offset >= memory.size) return;
  const auto prompt = Format<48>("Enter the %d-bit word value (in hex) > ", memory.bits);
  const std::optional<uint32_t> value = NumberOf(Ask(prompt, HexDigitsOf(memory)), 16);
  if (!value) return;
  PrintLocation(memory, *offset, *value);
  memory.write(*offset, *value);
}

void RunPatternTest(const MenuMemory& memory) {
  const bool passed = RunPass(memory, /*writing=*/true) && RunPass(memory, /*writing=*/false);
  puts(passed ? "passed" : "failed");
}

}  // namespace zor
