#include "kernel/rationed_print.h"

#include "kernel/console.h"
#include "kernel/critical_section.h"
#include "kernel/time.h"

namespace zor {
namespace {

uint64_t quiet_until;

bool TakeRation() {
  CriticalSection masked;
  if (tb_ticks_until(quiet_until) > 0) return false;
  quiet_until = tb_deadline_msec(kRationedPrintInterval.count());
  return true;
}

}  // namespace

void rationed_printf(const char* format, ...) {
  if (!TakeRation()) return;
  va_list arguments;
  va_start(arguments, format);
  zor::vprintf(format, arguments);
  va_end(arguments);
}

}  // namespace zor
