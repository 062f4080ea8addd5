// An Exception object of the frame configuration: one signal setting, applied to a range of inputs,
// a range of outputs or, without any range, to all of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "router/config/frame_config.h"

namespace zor {

struct ExceptionType;

struct ConfigException {
  // Numbers as the file gives them, from 1, both ends included.
  struct Range {
    std::optional<int32_t> start;
    std::optional<int32_t> stop;
  };

  const ExceptionType* type;  // Null for none.
  std::optional<int32_t> value;
  Range inputs;
  Range outputs;
};

// The type that the file calls `name`, or null.
const ExceptionType* FindExceptionType(std::string_view name);

// Does nothing without a type and a value, and ignores a range that lacks one of its ends.
void ApplyException(CFrameConfig& bank, const ConfigException& exception);

}  // namespace zor
