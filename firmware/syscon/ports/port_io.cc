/*
 * Prints the ports' debug lines under one lock that all ports share, as prefix and text go out in
 * separate prints. InitDebug must run before the first debugf, which asserts it.
 */
#include "syscon/ports/port_io.h"

#include <cstdarg>

#include "base/assert.h"
#include "kernel/console.h"

namespace zor {
namespace {

bool debug_inited = false;
PlatformMutexType debug_lock;

}  // namespace

void IPortIO::InitDebug() {
  if (!debug_inited) CPlatformServices::MutexCreate(&debug_lock);
  debug_inited = true;
}

void IPortIO::debugf(const char* format, ...) const {
  ZOR_ASSERT(debug_inited);
  const MutexLock lock(debug_lock);
  debugPrefix();
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
}

void IPortIO::debugPrefix() const {
  printf("IPortIO ");
  PrintIdentity();
}

void IPortIO::PrintIdentity() const {
  printf("@%p [%.16s@%p]: ", static_cast<const void*>(this), kthread_self_name(),
         static_cast<const void*>(kthread_self()));
}

int CNullPortIO::ReceiveTimeout(MutableByteSpan /*buffer*/, int timeout_ms) {
  // Sleeping out the time-out keeps a loop that receives from this port from spinning.
  if (timeout_ms > 0) CPlatformServices::Sleep(timeout_ms);
  return 0;
}

}  // namespace zor
