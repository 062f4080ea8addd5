#include "storage/fat/fat_data.h"

#include <algorithm>
#include <bit>

#include "storage/fat/fat_env.h"
#include "storage/fat/fat_table.h"

namespace zor {
namespace {

constexpr int kNoCluster = -1;
constexpr int kMediumFailed = -2;

// A fixed root directory is handled as a file whose clusters are single sectors.
bool IsFixedRoot(const fat_volume_t& volume, const fat_file_t& file) {
  return file.is_directory && file.first_cluster == kFatFixedRoot &&
         volume.root_cluster == kFatFixedRoot;
}

uint32_t BlockSectors(const fat_volume_t& volume, const fat_file_t& file) {
  return IsFixedRoot(volume, file) ? 1 : volume.sectors_per_cluster;
}

// The first sector of block `index`, or 0.
uint32_t BlockSector(fat_volume_t& volume, fat_file_t& file, uint32_t index, bool extend) {
  if (IsFixedRoot(volume, file)) return volume.first_root_sector + index;
  const uint32_t cluster = file_cluster(volume, file, index, extend);
  return cluster == 0 ? 0 : volume.ClusterSector(cluster);
}

int TransferBlock(fat_volume_t& volume, fat_file_t& file, uint32_t sector, uint8_t* bytes,
                  MediaOp op) {
  if (sector == 0) return kNoCluster;
  const uint32_t count = BlockSectors(volume, file);
  const uint32_t done = op == MediaOp::kRead ? sector_read(volume, sector, bytes, count)
                                             : sector_write(volume, sector, bytes, count);
  if (done == count) return 0;
  file.error = FatError::kMedium;
  return kMediumFailed;
}

uint32_t Fail(fat_file_t& file, FatError error) {
  file.error = error;
  return 0;
}

// Adds a cluster after `last` (0 for an empty file) and returns it, or 0.
uint32_t Append(fat_volume_t& volume, fat_file_t& file, uint32_t last) {
  const uint32_t cluster = alloc_cluster(volume);
  if (cluster == 0) {
    FatPrint("%s:%d: alloc_cluster failed\n", "file_cluster", __LINE__);
    return Fail(file, FatError::kClusterNotFound);
  }
  // Old data in a directory would be taken for entries, so it goes before the cluster is linked.
  if ((file.is_directory && !ZeroCluster(volume, cluster)) ||
      (last != 0 && !fat_entry_set(volume, last, cluster))) {
    FreeChain(volume, cluster);
    return Fail(file, FatError::kMedium);
  }
  return cluster;
}

uint32_t NextCluster(fat_volume_t& volume, fat_file_t& file, uint32_t cluster, bool extend) {
  const std::optional<uint32_t> next = fat_entry_get(volume, cluster);
  if (next && IsEndOfChain(volume, *next)) {
    return extend ? Append(volume, file, cluster) : Fail(file, FatError::kClusterNotFound);
  }
  return next && volume.HasCluster(*next) ? *next : Fail(file, FatError::kMedium);
}

bool IsBuffered(const fat_file_t& file, uint32_t index) {
  return file.buffer_valid && file.buffer_index == index;
}

// The part of a transfer that lies in one block.
struct Piece {
  uint32_t index;
  uint32_t offset;
  uint32_t length;
  bool direct;  // A whole block at an address that the medium can use.
};

Piece NextPiece(const fat_volume_t& volume, const fat_file_t& file, uint32_t position,
                uint32_t wanted, const uint8_t* memory) {
  const uint32_t block_size = BlockSectors(volume, file) * volume.BytsPerSec;
  const uint32_t offset = position % block_size;
  const uint32_t length = std::min(wanted, block_size - offset);
  const bool aligned = memory != nullptr && reinterpret_cast<uintptr_t>(memory) % 4 == 0;
  return {position / block_size, offset, length, length == block_size && aligned};
}

bool ReadPiece(fat_volume_t& volume, fat_file_t& file, const Piece& piece, uint8_t* out) {
  if (piece.direct && !IsBuffered(file, piece.index)) {
    const uint32_t sector = BlockSector(volume, file, piece.index, false);
    return TransferBlock(volume, file, sector, out, MediaOp::kRead) == 0;
  }
  if (data_load(volume, file, piece.index, false) != 0) return false;
  std::copy_n(&file.buffer[piece.offset], piece.length, out);
  return true;
}

// Null `data` stands for zeros.
bool WritePiece(fat_volume_t& volume, fat_file_t& file, const Piece& piece, const uint8_t* data) {
  if (piece.direct) {
    if (data_flush(volume, file) != 0) return false;
    if (IsBuffered(file, piece.index)) file.buffer_valid = false;
    const uint32_t sector = BlockSector(volume, file, piece.index, true);
    return TransferBlock(volume, file, sector, const_cast<uint8_t*>(data), MediaOp::kWrite) == 0;
  }
  if (data_load(volume, file, piece.index, true) != 0) return false;
  if (data != nullptr) {
    std::copy_n(data, piece.length, &file.buffer[piece.offset]);
  } else {
    std::fill_n(&file.buffer[piece.offset], piece.length, 0);
  }
  file.buffer_dirty = true;
  return true;
}

uint32_t WriteRange(fat_volume_t& volume, fat_file_t& file, uint32_t position, const uint8_t* data,
                    uint32_t length) {
  uint32_t done = 0;
  while (done < length) {
    const uint8_t* from = data != nullptr ? data + done : nullptr;
    const Piece piece = NextPiece(volume, file, position + done, length - done, from);
    if (!WritePiece(volume, file, piece, from)) break;
    done += piece.length;
    file.size = std::max(file.size, position + done);
  }
  return done;
}

// How many of `wanted` bytes from `position` lie below `end`.
uint32_t Limit(size_t wanted, uint32_t position, uint32_t end) {
  return position >= end ? 0 : static_cast<uint32_t>(std::min<size_t>(wanted, end - position));
}

}  // namespace

void ResetFile(fat_file_t& file, uint32_t first_cluster, uint32_t size) {
  static_cast<FatFileState&>(file) = {};
  file.first_cluster = first_cluster;
  file.size = size;
}

void ResetDirectory(const fat_volume_t& volume, fat_file_t& directory, uint32_t first_cluster) {
  ResetFile(directory, first_cluster, kFatDirectorySize);
  directory.is_directory = true;
  if (IsFixedRoot(volume, directory)) directory.size = volume.root_entries * fat::kEntrySize;
}

uint32_t file_cluster(fat_volume_t& volume, fat_file_t& file, uint32_t index, bool extend) {
  if (file.first_cluster == 0) {
    if (!extend) return Fail(file, FatError::kClusterNotFound);
    file.first_cluster = Append(volume, file, 0);
    if (file.first_cluster == 0) return 0;
  }
  if (!volume.HasCluster(file.first_cluster)) return Fail(file, FatError::kMedium);

  FatChainCache& at = file.chain;
  if (at.cluster == 0 || at.index > index) at = {0, file.first_cluster, file.first_cluster};
  while (at.index < index) {
    const uint32_t next = NextCluster(volume, file, at.cluster, extend);
    if (next == 0) return 0;
    if (next == at.landmark) return Fail(file, FatError::kMedium);
    at.cluster = next;
    // Moving the landmark at doubling distances finds a loop of any length.
    if (std::has_single_bit(++at.index)) at.landmark = next;
  }
  return at.cluster;
}

int data_flush(fat_volume_t& volume, fat_file_t& file) {
  if (!file.buffer_dirty) return 0;
  file.buffer_dirty = false;
  const uint32_t sector = BlockSector(volume, file, file.buffer_index, false);
  const int result = TransferBlock(volume, file, sector, file.buffer.data(), MediaOp::kWrite);
  if (result != 0) {
    file.buffer_valid = false;
    file.data_lost = true;
  }
  return result;
}

int data_load(fat_volume_t& volume, fat_file_t& file, uint32_t index, bool extend) {
  if (IsBuffered(file, index)) return 0;
  if (const int result = data_flush(volume, file); result != 0) return result;

  const uint32_t sector = BlockSector(volume, file, index, extend);
  if (sector == 0) {
    // The end of its chain is a proper end for a directory.
    if (!file.is_directory || extend || file.error != FatError::kClusterNotFound) {
      FatPrint("%s: file_cluster() failed\n", __func__);
    }
    return kNoCluster;
  }
  file.buffer_valid = false;
  if (!file.is_directory && index >= fat::DivideUp(file.size, volume.cluster_size())) {
    std::fill_n(file.buffer.begin(), volume.cluster_size(), 0);  // Nothing there to keep.
  } else if (TransferBlock(volume, file, sector, file.buffer.data(), MediaOp::kRead) != 0) {
    return kMediumFailed;
  }
  file.buffer_index = index;
  file.buffer_valid = true;
  return 0;
}

uint32_t data_read(fat_volume_t& volume, fat_file_t& file, uint32_t position,
                   std::span<uint8_t> buffer) {
  const uint32_t length = Limit(buffer.size(), position, file.size);
  uint32_t done = 0;
  while (done < length) {
    const Piece piece = NextPiece(volume, file, position + done, length - done, &buffer[done]);
    if (!ReadPiece(volume, file, piece, &buffer[done])) break;
    done += piece.length;
  }
  return done;
}

uint32_t data_write(fat_volume_t& volume, fat_file_t& file, uint32_t position,
                    std::span<const uint8_t> data) {
  const uint32_t length = Limit(data.size(), position, file.is_directory ? file.size : UINT32_MAX);
  if (length == 0) return 0;
  if (position > file.size) {
    const uint32_t gap = position - file.size;
    if (WriteRange(volume, file, file.size, nullptr, gap) != gap) return 0;
  }
  return WriteRange(volume, file, position, data.data(), length);
}

}  // namespace zor
