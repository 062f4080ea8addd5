// Reads FrameConfig.zeld into a configuration bank. Unknown objects and keys are ignored, and the
// bank's setters drop what is out of range. docs/configuration.md lists every object and key.
#pragma once

#include <cstdint>

#include "router/config/config_exception.h"
#include "router/config/frame_config.h"
#include "zeld/semantics.h"

namespace zor {

class CFrameConfigSemantics final : public Semantics {
 public:
  // Gives `target` its defaults and makes it the bank that the next parse fills.
  void Begin(CFrameConfig& target);

 private:
  void ObjectBegin() override;
  void ObjectEnd() override;
  void DataItem(const char* key, const char* op, const char* value) override;

  CFrameConfig* bank = nullptr;
  uint32_t currentSubFrame = 0;  // The SubFrame opened last, from 0; it outlasts its object.
  uint8_t highestSubFrame = 0;   // From 1.
  ConfigException exception{};
};

// Parses the file at `path` into `semantics`. False if it is missing, unreadable or has a syntax
// error, which the console tells. Needs some 45 KB of stack.
bool ConfigParser(Semantics& semantics, const char* path);

// Fills `bank` with the defaults and then from the file. It stays invalid whatever the result.
bool LoadFrameConfig(CFrameConfigSemantics& semantics, const char* path, CFrameConfig& bank);

}  // namespace zor
