// A FAT volume in an image file, with whole-file operations through the firmware's FAT code.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "sim/core/mapped_memory.h"
#include "sim/host/card_image.h"
#include "storage/fat/fat.h"
#include "storage/fat/fat_dir.h"
#include "storage/fat/fat_env.h"
#include "storage/fat/fat_table.h"
#include "tests/support/fat_image.h"
#include "tests/support/memory_medium.h"
#include "tests/support/rig.h"

namespace zor::test {

class FatFixture : public testing::Test {
 protected:
  using Names = std::vector<std::string>;
  using Options = std::vector<std::string>;

  static constexpr FileTime kNow{2024, 2, 29, 13, 14, 15};
  static inline std::string console;

  FatFixture() {
    console.clear();
    SetFatEnvironment({[](const char* text) { console += text; }, [] { return kNow; }});
  }

  void MakeBlank(uint32_t sectors) {
    memory_.reset();
    sim::MakeBlankImage(image, sectors);
    memory_.emplace(std::filesystem::path(image));
    medium.emplace(memory_->bytes());
  }

  // Makes a volume with mkfs.fat and mounts it.
  void Make(uint32_t sectors, Options options) {
    MakeBlank(sectors);
    options.insert(options.begin(), {"mkfs.fat", "--invariant"});
    options.push_back(image);
    ASSERT_EQ(sim::RunTool(options).status, 0);
    ASSERT_EQ(Mount(), 0) << console;
  }
  // 2 MB of FAT16 in clusters of one sector.
  void MakeSmall() { Make(4400, {"-F", "16", "-s", "1", "-r", "32", "-a"}); }

  std::span<uint8_t> bytes() { return memory_->bytes(); }
  int Mount() { return fat_mount(*medium, volume, false); }

  bool Write(fat_file_t& handle, uint32_t position, std::string_view data) {
    return fat_write(volume, handle, position, AsBytes(data)) == data.size();
  }

  bool Store(std::string_view path, std::string_view data, size_t piece = SIZE_MAX) {
    if (fat_create(volume, file, path) != 0) return false;
    bool written = true;
    for (size_t at = 0; written && at < data.size(); at += std::min(piece, data.size())) {
      written = Write(file, static_cast<uint32_t>(at), data.substr(at, piece));
    }
    return fat_close(volume, file) == 0 && written;
  }

  std::string Read(fat_file_t& handle, uint32_t position, size_t length) {
    std::string data(length, '\0');
    data.resize(fat_read(volume, handle, position, AsWritableBytes(data)));
    return data;
  }

  std::optional<std::string> Fetch(std::string_view path) {
    if (fat_open(volume, file, path) != 0) return std::nullopt;
    const std::string data = Read(file, 0, std::min<size_t>(file.size, bytes().size()));
    return data.size() == file.size ? std::optional(data) : std::nullopt;
  }

  Names List(std::string_view path) {
    if (fat_opendir(volume, file, path) != 0) return {"(missing)"};
    Names names;
    FileSysStat status{};
    int advance = 0;
    for (uint32_t at = 0; (advance = fat_readdir(volume, file, at, status)) > 0; at += advance) {
      names.emplace_back(status.name);
    }
    if (advance < 0) names.emplace_back("(unreadable)");
    return names;
  }

  int Remove(std::string_view path) { return fat_remove(volume, path, FatKind::kFile); }
  int RemoveDirectory(std::string_view path) {
    return fat_remove(volume, path, FatKind::kDirectory);
  }

  FatEntry EntryOf(std::string_view path) {
    FatEntry entry;
    const auto name = fat_path_walk(volume, volume.directory, path);
    EXPECT_TRUE(name && fat_dir_lookup(volume, volume.directory, *name, entry) >= 0) << path;
    return entry;
  }
  // In the image itself, for a fixed root directory.
  uint8_t* RootEntry(uint32_t index) {
    return medium->Sector(volume.start + volume.first_root_sector) + index * fat::kEntrySize;
  }

  uint32_t FreeClusters() {
    uint32_t count = 0;
    for (uint32_t c = fat::kFirstCluster; volume.HasCluster(c); ++c) {
      count += fat_entry_get(volume, c) == kFatFreeCluster;
    }
    return count;
  }

 private:
  TemporaryFolder folder_;
  std::optional<sim::MappedMemory> memory_;

 protected:
  const std::filesystem::path scratch = folder_.path() / "scratch";
  const std::string image = folder_.path() / "card.img";
  std::optional<MemoryMedium> medium;
  fat_volume_t volume{};
  fat_file_t file{};
};

}  // namespace zor::test
