#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/core/firmware_image.h"
#include "sim/core/scheduler.h"

namespace zor::sim {

enum class FrameKind { kSingle, kFull };
enum class CardKind { kFormatted, kBlank, kAbsent };

// What a rack is built from. The defaults are those of `./zor run`.
struct RackOptions {
  std::filesystem::path state = "state";
  int controllers = 2;
  bool slave = false;
  FrameKind frame = FrameKind::kSingle;
  uint64_t seed = 1;

  CardKind card = CardKind::kFormatted;
  // 64 MiB and one track, a size for which the firmware's own format also passes fsck.fat.
  uint32_t card_sectors = 131135;
  // The files of a new card come from this folder, if it is given, and are generated otherwise.
  std::filesystem::path card_folder;
  // Files to add to those of a new card or to replace them, by name; nothing leaves one out.
  std::map<std::string, std::optional<std::string>> card_files;

  // Changes to the boot variables, "NAME=VALUE" to set one and "NAME" to unset it.
  std::vector<std::string> environment;
  // The start arguments after the image name.
  std::vector<std::string> arguments;
  // What the time base reads at each start, for tests of counters that wrap.
  Time time_base_start{};

  // What the top controller runs, if not the host module.
  std::function<std::unique_ptr<FirmwareImage>()> top_image;
};

}  // namespace zor::sim
