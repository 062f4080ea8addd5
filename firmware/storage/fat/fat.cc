#include "storage/fat/fat.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "storage/fat/fat_data.h"
#include "storage/fat/fat_dir.h"
#include "storage/fat/fat_env.h"
#include "storage/fat/fat_table.h"

namespace zor {
namespace {

using fat::kEntrySize;

constexpr int kFileGone = -1;
constexpr int kMediumFailed = -2;

// What a path leads to, in the volume's working directory.
struct Place {
  std::string_view name;
  int index;  // Or kFatNotFound, or kFatUnreadable.
  FatEntry entry;

  bool exists() const { return index >= 0; }
  uint32_t position() const { return static_cast<uint32_t>(index); }
};

std::optional<Place> Locate(fat_volume_t& volume, std::string_view path) {
  const std::optional<std::string_view> name = fat_path_walk(volume, volume.directory, path);
  if (!name) return std::nullopt;
  Place place{*name, kFatNotFound, {}};
  place.index = fat_dir_lookup(volume, volume.directory, *name, place.entry);
  return place;
}

// Writes an entry of the working directory through to the medium.
bool StoreEntry(fat_volume_t& volume, uint32_t index, const FatEntry& entry) {
  return WriteEntry(volume, volume.directory, index, entry) &&
         data_flush(volume, volume.directory) == 0;
}

// Gives back the clusters of a file whose entry no longer names them.
bool Discard(fat_volume_t& volume, uint32_t first_cluster) {
  return FreeChain(volume, first_cluster) && fat_window_flush(volume);
}

int Refuse(fat_file_t& file, FatError error) {
  file.error = error;
  return -1;
}

void Bind(fat_volume_t& volume, fat_file_t& file, const Place& place) {
  ResetFile(file, EntryCluster(volume, place.entry), place.entry.size());
  file.entry = {.parent_cluster = volume.directory.first_cluster,
                .index = place.position(),
                .name = place.entry.name(),
                .first_cluster = file.first_cluster,
                .checked_at = volume.discards};
}

// The file's entry, unless it was removed or replaced since the open (or cannot be read).
std::optional<FatEntry> OwnEntry(fat_volume_t& volume, fat_file_t& file) {
  ResetDirectory(volume, volume.directory, file.entry.parent_cluster);
  const std::optional<FatEntry> entry = ReadEntry(volume, volume.directory, file.entry.index);
  if (entry && entry->name() == file.entry.name && entry->is_file() &&
      EntryCluster(volume, *entry) == file.entry.first_cluster) {
    return entry;
  }
  file.error = entry ? FatError::kNameNotFound : FatError::kMedium;
  return std::nullopt;
}

// The clusters of a removed or replaced file may be another's by now.
bool StillExists(fat_volume_t& volume, fat_file_t& file) {
  if (file.entry.checked_at == volume.discards) return true;
  if (!OwnEntry(volume, file)) return false;
  file.entry.checked_at = volume.discards;
  file.chain = {};
  return true;
}

// Until the close, the clusters of a file that was empty are known to its handle alone.
bool HasPrivateChain(const fat_file_t& file) { return file.entry.first_cluster == 0; }

// Frees the cluster that a failed write may have left beyond the end of the file.
bool TrimChain(fat_volume_t& volume, fat_file_t& file) {
  if (file.size == 0) return FreeChain(volume, std::exchange(file.first_cluster, 0));
  const uint32_t last = file_cluster(volume, file, (file.size - 1) / volume.cluster_size(), false);
  const std::optional<uint32_t> next = last != 0 ? fat_entry_get(volume, last) : std::nullopt;
  if (!next) return false;
  return IsEndOfChain(volume, *next) ||
         (fat_entry_set(volume, last, EndOfChainMark(volume)) && FreeChain(volume, *next));
}

int FlushContents(fat_volume_t& volume, fat_file_t& file) {
  if (const int result = data_flush(volume, file); result != 0) return result;
  if (file.data_lost || (HasPrivateChain(file) && !TrimChain(volume, file))) return kMediumFailed;
  return fat_window_flush(volume) ? 0 : kMediumFailed;
}

// Works in the volume's working directory, which it leaves at `cluster`.
bool IsEmptyDirectory(fat_volume_t& volume, uint32_t cluster) {
  ResetDirectory(volume, volume.directory, cluster);
  return ScanDirectory(volume, volume.directory, 0, [](uint32_t, const FatEntry& entry) {
           return entry.is_short() && entry.name() != DotShortName(".") &&
                  entry.name() != DotShortName("..");
         }) == kFatNotFound;
}

bool DeleteEntries(fat_volume_t& volume, uint32_t index, FatEntry entry) {
  while (true) {
    entry.MarkDeleted();
    if (!WriteEntry(volume, volume.directory, index, entry)) return false;
    if (index == 0) break;
    const std::optional<FatEntry> previous = ReadEntry(volume, volume.directory, --index);
    if (!previous) return false;
    if (!previous->is_long_part()) break;
    entry = *previous;
  }
  return data_flush(volume, volume.directory) == 0;
}

// Fills a cluster with an empty directory. Uses the working directory's buffer.
bool WriteEmptyDirectory(fat_volume_t& volume, uint32_t cluster, uint32_t parent) {
  const FileTime now = FatNow();
  FatEntry self = FatEntry::Short(DotShortName("."), kFatAttrDirectory, now);
  FatEntry up = FatEntry::Short(DotShortName(".."), kFatAttrDirectory, now);
  self.SetData(cluster, 0);
  up.SetData(parent == volume.root_cluster ? 0 : parent, 0);

  ResetDirectory(volume, volume.directory, parent);
  uint8_t* const bytes = volume.directory.buffer.data();
  std::fill_n(bytes, volume.cluster_size(), 0);
  std::ranges::copy(self.bytes, bytes);
  std::ranges::copy(up.bytes, bytes + kEntrySize);
  return sector_write(volume, volume.ClusterSector(cluster), bytes, volume.sectors_per_cluster) ==
         volume.sectors_per_cluster;
}

// Copies the long name to `status` when it is sound and fits, and says why when it does not.
bool TakeLongName(const LongNameCollector& long_name, const FatEntry& entry, FileSysStat& status) {
  if (long_name.empty()) return false;
  if (!long_name.BelongsTo(entry)) {
    FatPrint("invalid, checksum of short entry doesn't match\n");
    return false;
  }
  const std::span<const uint16_t> name = long_name.name();
  for (const unsigned character : name) {
    if (character <= UINT8_MAX) continue;
    FatPrint("invalid, contains non-ASCII character U+%04x\n",
             (character & 0xff) << 8 | character >> 8);
    return false;
  }
  if (name.size() > FileSysStat::kNameSize) {
    FatPrint("invalid, too long\n");
    return false;
  }
  const size_t length = std::min(name.size(), FileSysStat::kNameSize - 1);
  for (size_t i = 0; i < length; ++i) status.name[i] = static_cast<char>(name[i]);
  status.name[length] = '\0';
  return length != 0;
}

template <typename Change>
int ChangeFileEntry(fat_volume_t& volume, std::string_view path, Change change) {
  std::optional<Place> place = Locate(volume, path);
  if (!place) return kFatBadPath;
  if (!place->exists()) return kFatBadName;
  if (!place->entry.is_file()) return kFatNotAFile;
  change(place->entry);
  return StoreEntry(volume, place->position(), place->entry) ? 0 : kFatNotWritten;
}

}  // namespace

int fat_open(fat_volume_t& volume, fat_file_t& file, std::string_view path) {
  const std::optional<Place> place = Locate(volume, path);
  if (!place) return Refuse(file, FatError::kPathNotFound);
  if (!place->exists()) return Refuse(file, FatError::kNameNotFound);
  if (!place->entry.is_file()) return Refuse(file, FatError::kNotAFile);
  Bind(volume, file, *place);
  return 0;
}

int fat_create(fat_volume_t& volume, fat_file_t& file, std::string_view path) {
  std::optional<Place> place = Locate(volume, path);
  if (!place) return Refuse(file, FatError::kPathNotFound);
  if (place->index == kFatUnreadable) return Refuse(file, FatError::kNoEntryCreated);

  if (place->exists()) {
    if (!place->entry.is_file()) return Refuse(file, FatError::kNotAFile);
    const uint32_t old_chain = EntryCluster(volume, place->entry);
    place->entry.SetData(0, 0);
    ++volume.discards;
    if (!StoreEntry(volume, place->position(), place->entry) || !Discard(volume, old_chain)) {
      return Refuse(file, FatError::kNoEntryCreated);
    }
  } else {
    place->index = fat_add_entry(volume, volume.directory, place->name, 0);
    const std::optional<FatEntry> entry =
        place->exists() ? ReadEntry(volume, volume.directory, place->position()) : std::nullopt;
    if (!entry || data_flush(volume, volume.directory) != 0) {
      return Refuse(file, FatError::kNoEntryCreated);
    }
    place->entry = *entry;
  }
  Bind(volume, file, *place);
  return 0;
}

uint32_t fat_read(fat_volume_t& volume, fat_file_t& file, uint32_t position,
                  std::span<uint8_t> buffer) {
  return StillExists(volume, file) ? data_read(volume, file, position, buffer) : 0;
}

uint32_t fat_write(fat_volume_t& volume, fat_file_t& file, uint32_t position,
                   std::span<const uint8_t> data) {
  if (!StillExists(volume, file)) return 0;
  file.written = true;
  return data_write(volume, file, position, data);
}

int fat_close(fat_volume_t& volume, fat_file_t& file) {
  if (!std::exchange(file.written, false)) return 0;

  std::optional<FatEntry> entry = OwnEntry(volume, file);
  int result = file.error == FatError::kMedium ? kMediumFailed : kFileGone;
  if (entry) result = FlushContents(volume, file);
  if (result != 0) {
    if (HasPrivateChain(file)) Discard(volume, file.first_cluster);
    return result;
  }
  if (file.size <= entry->size() && file.first_cluster == file.entry.first_cluster) return 0;
  entry->SetData(file.first_cluster, file.size);
  return StoreEntry(volume, file.entry.index, *entry) ? 0 : kMediumFailed;
}

int fat_remove(fat_volume_t& volume, std::string_view path, FatKind kind) {
  const std::optional<Place> place = Locate(volume, path);
  if (!place || !place->exists() || IsDotName(place->name)) return -1;
  if (place->entry.is_directory() != (kind == FatKind::kDirectory)) return -1;

  const uint32_t cluster = EntryCluster(volume, place->entry);
  if (kind == FatKind::kDirectory && volume.HasCluster(cluster)) {
    const uint32_t parent = volume.directory.first_cluster;
    if (!IsEmptyDirectory(volume, cluster)) return -1;
    ResetDirectory(volume, volume.directory, parent);
  }
  ++volume.discards;
  return DeleteEntries(volume, place->position(), place->entry) && Discard(volume, cluster) ? 0
                                                                                            : -1;
}

int fat_mkdir(fat_volume_t& volume, std::string_view path) {
  const std::optional<Place> place = Locate(volume, path);
  if (!place || place->index != kFatNotFound) return -1;

  const uint32_t cluster = alloc_cluster(volume);
  if (cluster == 0) {
    FatPrint("no cluster for new directory\n");
    return -1;
  }
  if (!WriteEmptyDirectory(volume, cluster, volume.directory.first_cluster) ||
      fat_add_entry(volume, volume.directory, place->name, kFatAttrDirectory, cluster) < 0) {
    Discard(volume, cluster);
    return -1;
  }
  // A failed write may have stored the entry all the same, so the cluster stays allocated.
  return data_flush(volume, volume.directory) == 0 ? 0 : -1;
}

int fat_opendir(fat_volume_t& volume, fat_file_t& directory, std::string_view path) {
  return fat_path_walk(volume, directory, path) ? 0 : -1;
}

int fat_readdir(fat_volume_t& volume, fat_file_t& directory, uint32_t position,
                FileSysStat& status) {
  const uint32_t first = position / kEntrySize;
  LongNameCollector long_name;
  const int index = ScanDirectory(volume, directory, first, [&](uint32_t, const FatEntry& entry) {
    if (entry.is_long_part()) {
      if (!long_name.Add(entry)) FatPrint("invalid, checksum of long entry doesn't match\n");
      return false;
    }
    if (!entry.is_short() || entry.is_label()) {
      long_name.Clear();
      return false;
    }
    if (!TakeLongName(long_name, entry, status)) FormatShortName(entry.name(), status.name);
    entry.Describe(status);
    return true;
  });
  if (index < 0) return index == kFatNotFound ? 0 : -1;
  return static_cast<int>((static_cast<uint32_t>(index) + 1 - first) * kEntrySize);
}

int fat_stat(fat_volume_t& volume, std::string_view path, FileSysStat& status) {
  const std::optional<Place> place = Locate(volume, path);
  if (!place) return kFatBadPath;
  if (!place->exists()) return kFatBadName;
  status.SetName(place->name);
  place->entry.Describe(status);
  return 0;
}

int fat_utime(fat_volume_t& volume, std::string_view path, const FileTime& modified) {
  return ChangeFileEntry(volume, path, [&](FatEntry& entry) { entry.SetWriteTime(modified); });
}

int fat_set_attr(fat_volume_t& volume, std::string_view path, uint32_t attributes) {
  return ChangeFileEntry(volume, path, [&](FatEntry& entry) { entry.SetAttributes(attributes); });
}

}  // namespace zor
