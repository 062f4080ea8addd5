// Console diagnostics of the stack, stamped with the time of day and the thread.
#pragma once

#include <cstdint>

#include "kernel/stamped_print.h"

namespace zor {

inline constexpr uint32_t kNetDebugGeneral = 1;

// The categories that print. Only kNetDebugGeneral at start.
extern uint32_t net_debug_mask;

// As `net_debug_printf` when `category` is in `net_debug_mask`.
[[gnu::format(printf, 2, 3)]] void net_debug_category(uint32_t category, const char* format, ...);

}  // namespace zor
