// A card image as the workstation's own FAT tools see it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "sim/host/workstation.h"

#include "tests/support/random_bytes.h"

namespace zor::test {

// Runs mcopy, mmd, mdir, ... on the image. A partition is named as "image@@byte offset".
inline sim::ToolResult Mtools(const std::string& tool, const std::string& image,
                              std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {tool, "-i", image});
  return sim::RunTool(arguments, {"MTOOLS_SKIP_CHECK=1"});
}

inline std::optional<std::string> FetchWithMtools(const std::string& image,
                                                  const std::string& path) {
  sim::ToolResult result = Mtools("mtype", image, {"::/" + path});
  return result.status == 0 ? std::optional(std::move(result.output)) : std::nullopt;
}

// What fsck.fat has to say about a volume that is not sound; empty for one that is.
inline std::string FsckComplaints(const std::filesystem::path& image) {
  const sim::ToolResult result = sim::RunTool({"fsck.fat", "-n", image});
  return result.status == 0 ? "" : result.output;
}

}  // namespace zor::test
