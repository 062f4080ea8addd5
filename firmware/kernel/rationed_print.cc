/*
 * Counts console lines against a small allowance, which is renewed by the first request after the
 * interval has run out.
 */
#include "kernel/rationed_print.h"

#include "kernel/console.h"
#include "kernel/critical_section.h"
#include "kernel/time.h"

namespace zor {
namespace {

constexpr int kLinesPerInterval = 2;  // One failure is often reported by two layers.

uint64_t interval_end;
int lines_left;

}  // namespace

bool TakePrintRation() {
  // The end of the interval and the count must change together, whichever thread asks.
  CriticalSection masked;
  if (tb_ticks_until(interval_end) <= 0) {
    interval_end = tb_deadline_msec(kRationedPrintInterval.count());
    lines_left = kLinesPerInterval;
  }
  if (lines_left == 0) return false;
  --lines_left;
  return true;
}

void rationed_printf(const char* format, ...) {
  if (!TakePrintRation()) return;
  va_list arguments;
  va_start(arguments, format);
  zor::vprintf(format, arguments);
  va_end(arguments);
}

}  // namespace zor
