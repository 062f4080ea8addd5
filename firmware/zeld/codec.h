// What the compression codecs have in common. Each works in steps of any size: a step takes what
// it can of its input, fills what it can of its output and keeps its place for the next.
#pragma once

#include <cstddef>

#include "base/bytes.h"

namespace zor {

struct CodecStep {
  int status = 0;  // Negative for an error; the rest is the codec's to define.
  size_t consumed = 0;
  size_t produced = 0;

  bool idle() const { return consumed == 0 && produced == 0; }
};

}  // namespace zor
