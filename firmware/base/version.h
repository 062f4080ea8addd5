// The firmware's version, as the banner, SNMP and the protocols give it.
#pragma once

namespace zor {

inline constexpr int kVersionMajor = 3;
inline constexpr int kVersionMinor = 0;
inline constexpr int kBuildNumber = 1236;
inline constexpr char kBuildTag[] = "build 1236";
// Set by hand at a release, so that the same source always gives the same image.
inline constexpr char kBuildDate[] = "Dec 26 2026";

}  // namespace zor
