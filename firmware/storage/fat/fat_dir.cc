#include "storage/fat/fat_dir.h"

#include <array>

#include "storage/fat/fat_data.h"
#include "storage/fat/fat_env.h"
#include "storage/fat/fat_table.h"

namespace zor {
namespace {

using fat::kEntrySize;

constexpr uint32_t kMaxEntries = 65536;
constexpr uint32_t kMaxNumericTail = 32768;
constexpr size_t kMaxDirectoryPath = 255;

uint32_t Capacity(const fat_file_t& directory) {
  return std::min(kMaxEntries, directory.size / kEntrySize);
}

// Grows the directory, if need be and if it can, to hold entry `index`.
bool Reach(fat_volume_t& volume, fat_file_t& directory, uint32_t index) {
  if (index >= Capacity(directory)) return false;
  return directory.first_cluster == kFatFixedRoot ||
         file_cluster(volume, directory, index * kEntrySize / volume.cluster_size(), true) != 0;
}

void ReportUnreadable(int line) { FatPrint("%s:%d\n", __FILE__, line); }

// A short name for `name` that no entry of the directory has.
std::optional<FatShortName> UniqueShortName(fat_volume_t& volume, fat_file_t& directory,
                                            std::string_view name) {
  const ShortNameBasis basis = MakeShortName(name);
  bool needs_tail = basis.changed;
  std::array<uint8_t, kMaxNumericTail / 8 + 1> tails_taken{};
  const int result = ScanDirectory(volume, directory, 0, [&](uint32_t, const FatEntry& entry) {
    if (!entry.is_short()) return false;
    needs_tail |= entry.name() == basis.name;
    const uint32_t tail = NumericTail(entry.name());
    if (tail <= kMaxNumericTail && entry.name() == WithNumericTail(basis.name, tail)) {
      tails_taken[tail / 8] |= static_cast<uint8_t>(1 << tail % 8);
    }
    return false;
  });
  if (result == kFatUnreadable) {
    ReportUnreadable(__LINE__);
    return std::nullopt;
  }
  if (!needs_tail) return basis.name;
  for (uint32_t tail = 1; tail <= kMaxNumericTail; ++tail) {
    if ((tails_taken[tail / 8] >> tail % 8 & 1) == 0) return WithNumericTail(basis.name, tail);
  }
  return std::nullopt;
}

// Finds `count` consecutive entries, and returns the first. At the end of the directory it grows
// the directory and moves the end marker.
std::optional<uint32_t> MakeRoom(fat_volume_t& volume, fat_file_t& directory, uint32_t count) {
  uint32_t first = 0;
  uint32_t deleted = 0;
  const int result =
      ScanDirectory(volume, directory, 0, [&](uint32_t index, const FatEntry& entry) {
        if (entry.is_short()) {
          first = index + 1;
          deleted = 0;
        }
        return entry.is_deleted() && ++deleted == count;
      });
  if (result >= 0) return first;
  if (result == kFatUnreadable) {
    ReportUnreadable(__LINE__);
    return std::nullopt;
  }
  const uint32_t end = first + count;
  if (!Reach(volume, directory, end - 1)) return std::nullopt;
  // A directory that is full to its last entry needs no marker.
  if (Reach(volume, directory, end) && !WriteEntry(volume, directory, end, FatEntry{})) {
    return std::nullopt;
  }
  return first;
}

}  // namespace

std::optional<FatEntry> ReadEntry(fat_volume_t& volume, fat_file_t& directory, uint32_t index) {
  FatEntry entry;
  if (index >= Capacity(directory)) return entry;
  if (data_read(volume, directory, index * kEntrySize, entry.bytes) == kEntrySize ||
      directory.error == FatError::kClusterNotFound) {
    return entry;
  }
  return std::nullopt;
}

bool WriteEntry(fat_volume_t& volume, fat_file_t& directory, uint32_t index,
                const FatEntry& entry) {
  return data_write(volume, directory, index * kEntrySize, entry.bytes) == kEntrySize;
}

uint32_t EntryCluster(const fat_volume_t& volume, const FatEntry& entry) {
  return volume.type == FatType::kFat32 ? entry.cluster() : entry.cluster() & UINT16_MAX;
}

int fat_dir_lookup(fat_volume_t& volume, fat_file_t& directory, std::string_view name,
                   FatEntry& found) {
  if (name.empty()) return kFatNotFound;
  LongNameCollector long_name;
  return ScanDirectory(volume, directory, 0, [&](uint32_t, const FatEntry& entry) {
    if (entry.is_long_part()) {
      long_name.Add(entry);
      return false;
    }
    const bool matches = entry.is_short() && !entry.is_label() &&
                         ((long_name.BelongsTo(entry) && long_name.Matches(name)) ||
                          ShortNameMatches(entry.name(), name));
    long_name.Clear();
    if (matches) found = entry;
    return matches;
  });
}

std::optional<std::string_view> fat_path_walk(fat_volume_t& volume, fat_file_t& directory,
                                              std::string_view path) {
  ResetDirectory(volume, directory, volume.root_cluster);
  const size_t last_slash = path.rfind('/');
  if (last_slash != std::string_view::npos && last_slash > kMaxDirectoryPath) return std::nullopt;

  for (size_t slash; (slash = path.find('/')) != std::string_view::npos;) {
    const std::string_view name = path.substr(0, slash);
    path.remove_prefix(slash + 1);
    if (name.empty()) continue;

    FatEntry entry;
    if (fat_dir_lookup(volume, directory, name, entry) < 0 || !entry.is_directory()) {
      return std::nullopt;
    }
    uint32_t cluster = EntryCluster(volume, entry);
    if (cluster == 0 && name == "..") {
      cluster = volume.root_cluster;
    } else if (!volume.HasCluster(cluster)) {
      return std::nullopt;
    }
    ResetDirectory(volume, directory, cluster);
  }
  return path;
}

int fat_add_entry(fat_volume_t& volume, fat_file_t& directory, std::string_view name,
                  uint8_t attributes, uint32_t cluster) {
  if (name.size() > kFatMaxNameLength || name.find_first_not_of(" .") == std::string_view::npos) {
    return -1;
  }
  const std::optional<FatShortName> short_name = UniqueShortName(volume, directory, name);
  if (!short_name) return -1;
  const uint32_t parts = LongPartCount(name);
  const std::optional<uint32_t> first = MakeRoom(volume, directory, parts + 1);
  // The clusters that an entry lies in or points to are on the medium before the entry is.
  if (!fat_window_flush(volume) || !first) return -1;

  uint32_t index = *first;
  for (uint32_t number = parts; number > 0; --number) {
    if (!WriteEntry(volume, directory, index++, FatEntry::LongPart(name, number, *short_name))) {
      return -1;
    }
  }
  FatEntry entry = FatEntry::Short(*short_name, attributes, FatNow());
  entry.SetData(cluster, 0);
  return WriteEntry(volume, directory, index, entry) ? static_cast<int>(index) : -1;
}

}  // namespace zor
