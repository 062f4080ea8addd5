// A table of the crosspoint sources in words of battery SRAM, so that they could survive a restart.
// This firmware opens it disabled, and the platform's word access reaches no memory: after a
// restart the state is learnt from the routers. The caller locks.
#pragma once

#include <cstdint>

#include "syscon/platform/platform_services.h"
#include "syscon/types.h"

namespace zor {

class CScNvram {
 public:
  using ReadWord = uint16_t (*)(unsigned address);
  using WriteWord = void (*)(unsigned address, uint16_t value);

  explicit CScNvram(ReadWord read = platform_sramRead, WriteWord write = platform_sramWrite)
      : read_(read), write_(write) {}

  // When enabled, resets a table that is invalid or whose last reset was cut short.
  void Open(bool enabled);
  // Unsets every source.
  void Reset();

  // While disabled, writes succeed without effect and every source reads as unset. Otherwise
  // arguments out of range give false, or 0.
  bool WriteSource(TSrcDest dest, int level, TSrcDest source);
  TSrcDest ReadSource(TSrcDest dest, int level) const;
  bool WriteSources(TSrcDest dest, const TLevelSources& sources);
  bool ReadSources(TSrcDest dest, TLevelSources& sources) const;

 private:
  bool HasSignature() const;
  void StampWriter();

  ReadWord read_;
  WriteWord write_;
  bool enabled_ = false;
};

}  // namespace zor
