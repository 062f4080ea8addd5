#include "net/debug.h"

namespace zor {

uint32_t net_debug_mask = kNetDebugGeneral;

void net_debug_category(uint32_t category, const char* format, ...) {
  if ((category & net_debug_mask) == 0) return;
  va_list arguments;
  va_start(arguments, format);
  net_debug_vprintf(format, arguments);
  va_end(arguments);
}

}  // namespace zor
