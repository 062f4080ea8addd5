// Profile points: call counts and summed times of a few hot operations, for a debugger to read.
#pragma once

#include <cstdint>

#include "arch/cpu.h"
#include "base/pinned.h"

namespace zor {

struct ProfilePoint {
  const char* file;
  uint32_t line;
  const char* name;
  uint64_t calls = 0;
  uint64_t ticks = 0;
};

// Adds its lifetime to a profile point.
class ProfileScope : Pinned {
 public:
  explicit ProfileScope(ProfilePoint& point) : point_(point), start_(cpu_time_base()) {}
  ~ProfileScope() {
    point_.ticks += cpu_time_base() - start_;
    ++point_.calls;
  }

 private:
  ProfilePoint& point_;
  const uint64_t start_;
};

}  // namespace zor

// Times the rest of the enclosing block as the profile point `name` (an identifier). The records
// lie together in the section "zor_profile". Not for use in inline functions or templates.
#define ZOR_PROFILE(name)                                                               \
  [[gnu::section("zor_profile"), gnu::used]] static ::zor::ProfilePoint profile_##name{ \
      __FILE__, __LINE__, #name};                                                       \
  const ::zor::ProfileScope profile_scope_##name(profile_##name)
