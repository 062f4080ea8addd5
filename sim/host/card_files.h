// What is on a new CompactFlash card. A test that wants other files changes the map:
//
//   card.files["FrameConfig.zeld"] = text;
//   card.files["logs/old.txt"] = "directories are made as needed";
//   card.omit.insert("system00.zeld");
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace zor::sim {

// Path on the card ("/" between directories, none in front) to contents.
using CardFiles = std::map<std::string, std::string>;

struct CardSpec {
  enum class Kind {
    kFormatted,  // FAT16 without a partition table, holding the files.
    kBlank,      // All zero.
    kAbsent,     // An empty socket.
  };

  Kind kind = Kind::kFormatted;
  uint32_t sectors = 131072;  // 64 MiB.
  // When set, the files of this folder take the place of the generated ones.
  std::filesystem::path folder;
  // Added to those, replacing any of the same name.
  CardFiles files;
  // Left out.
  std::set<std::string> omit;
};

}  // namespace zor::sim
