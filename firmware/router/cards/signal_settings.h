// The register values that tell input and output cards how to treat one signal.
#pragma once

#include <cstdint>

namespace zor {

class CFrameConfig;

uint16_t InputSettingsValue(const CFrameConfig& config, uint16_t input);
uint16_t OutputSettingsValue(const CFrameConfig& config, uint16_t output);

// Which of its settings the output keeps, whatever those of its source are.
uint16_t FixedSettingsValue(const CFrameConfig& config, uint16_t output);

}  // namespace zor
