// Time-outs and recurring work, measured on the platform's millisecond tick.
#pragma once

#include <cstdint>

#include "syscon/platform/platform_services.h"

namespace zor {

// Whether the tick `since` is at least that old.
inline bool HasPassed(uint32_t period_ms, uint32_t since) {
  return CPlatformServices::TickDiff(CPlatformServices::GetTickMs(), since) >= period_ms;
}

// True once in each period, which it then starts anew.
inline bool IsDue(uint32_t period_ms, uint32_t& last) {
  if (!HasPassed(period_ms, last)) return false;
  last = CPlatformServices::GetTickMs();
  return true;
}

}  // namespace zor
