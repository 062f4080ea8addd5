/*
 * Prints a prefix with time and thread name, then the caller's text.
 */
#include "kernel/stamped_print.h"

#include "kernel/console.h"
#include "kernel/thread.h"
#include "kernel/time.h"

namespace zor {

void net_debug_vprintf(const char* format, va_list arguments) {
  timeval now;
  clock_get_timeval(now);
  const unsigned seconds = now.tv_sec;
  // Whole days are dropped: 90061 seconds is 25 hours, 1 minute and 1 second, and prints as "
  // 1:01:01".
  printf("%2u:%02u:%02u.%06u [%.16s]: ", seconds / 3600 % 24, seconds / 60 % 60, seconds % 60,
         static_cast<unsigned>(now.tv_usec), kthread_self_name());
  vprintf(format, arguments);
}

void net_debug_printf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  net_debug_vprintf(format, arguments);
  va_end(arguments);
}

}  // namespace zor
