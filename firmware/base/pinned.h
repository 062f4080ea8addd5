#pragma once

namespace zor {

// Base of objects whose address others hold, which must therefore be neither copied nor moved.
class Pinned {
 public:
  constexpr Pinned() = default;
  Pinned(const Pinned&) = delete;
  Pinned& operator=(const Pinned&) = delete;
};

}  // namespace zor
