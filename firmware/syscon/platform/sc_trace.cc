/*
 * Prints trace lines by category. Each category owns one bit of debug_word, which SetScTrace
 * changes and ScTrace tests before it formats anything.
 */
#include "syscon/platform/sc_trace.h"

#include <array>
#include <cstdarg>

#include "base/fixed_string.h"
#include "base/numbers.h"
#include "kernel/console.h"

namespace zor {
namespace {

// Indexed by the enumerator's value, so the order must match ScTraceCategory: kPivoClient is 6 and
// finds "Pivo Client".
constexpr std::array kCategoryNames = {
    "Configuration", "TAKE", "UPDATE",      "Vorda Dumb",
    "Vorda Slave",   "Pivo", "Pivo Client", "Vorda KPC Router Protocol",
};

constexpr size_t kLongestLine = 250;

// kVordaDumb is 3, so its bit is 0x8.
constexpr uint32_t BitOf(ScTraceCategory category) { return 1U << ToUnderlying(category); }

uint32_t debug_word = BitOf(ScTraceCategory::kConfiguration);

}  // namespace

const char* ScTraceName(ScTraceCategory category) { return kCategoryNames[ToUnderlying(category)]; }

void SetScTrace(ScTraceCategory category, bool on) {
  debug_word = on ? debug_word | BitOf(category) : debug_word & ~BitOf(category);
}

bool IsScTraceOn(ScTraceCategory category) { return (debug_word & BitOf(category)) != 0; }

void ScTrace(ScTraceCategory category, const char* format, ...) {
  if (!IsScTraceOn(category)) return;
  FixedString<kLongestLine> line;
  va_list args;
  va_start(args, format);
  line.AppendFormatList(format, args);
  va_end(args);
  // The finished text is printed through %s, so a percent sign in it is not read as a format
  // again.
  printf("%s%s\r", line.c_str(), line.view().ends_with('\n') ? "" : "\n");
}

void ScPrintStartup(const char* step) { printf("STARTUP: %s\n\r", step); }

}  // namespace zor
