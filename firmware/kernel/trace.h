// Console traces that are switched on by class, and hex dumps.
#pragma once

#include <cstdint>

#include "base/bytes.h"

namespace zor {

enum TraceClass : uint32_t {
  kTraceTake = 0x1,
  kTraceEthernetPort = 0x2,
  kTraceFcRedundancy = 0x4,
  kTraceDorn = 0x8,
  kTraceXptRedundancy = 0x10,
  kTraceOutOfBuffers = 0x20,
  kTraceFileSystem = 0x40,
  kTraceSnmpFanTrap = 0x80,
  kTraceScLogging = 0x100,
  kTraceFanSpeed = 0x200,
  kTraceFrameSync50 = 0x400,
  kTraceFrameSync60 = 0x800,
  kTraceMissedSync50 = 0x1000,
  kTraceMissedSync60 = 0x2000,
};

// The classes that are on: from the boot variable "TRACE", and later the menu.
extern uint32_t TraceMask;

inline bool IsTracing(uint32_t classes) { return (TraceMask & classes) != 0; }

// printf, if any of `classes` is on; otherwise returns 0.
[[gnu::format(printf, 2, 3)]] int tracePrintf(uint32_t classes, const char* format, ...);

// Prints 16 bytes a row: offset, hexadecimal and text.
void PrintHexRows(ByteSpan data);
// The rows, between a title line and an empty one.
void hexDump(ByteSpan data, const char* title);

}  // namespace zor
