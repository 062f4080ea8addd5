// Where things lie in the first sectors of a FAT medium. All fields are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zor::fat {

// FatWindow sizes its dirty flags by this smallest sector: 32768 / 512 gives 64 flags, more than
// enough for larger sectors.
inline constexpr uint32_t kMinSectorSize = 512;
inline constexpr uint32_t kMaxSectorSize = 4096;
// The first two FAT entries stand for no cluster, so cluster 2 lies at the very start of the data
// area.
inline constexpr uint32_t kFirstCluster = 2;
inline constexpr uint32_t kEntrySize = 32;  // Of a directory entry.

// Ends the master boot record and the boot sector.
inline constexpr size_t kSignatureOffset = 510;
// Read as little-endian, so the bytes on the medium are 0x55, then 0xaa.
inline constexpr uint16_t kSignature = 0xaa55;

namespace partition {
// Four entries of 16 bytes from 446 end at 510, right where the signature starts.
inline constexpr size_t kTableOffset = 0x1be;
inline constexpr size_t kCount = 4;
inline constexpr size_t kEntrySize = 16;
inline constexpr size_t kStartHead = 1;
inline constexpr size_t kStartSector = 2;
inline constexpr size_t kType = 4;
inline constexpr size_t kEndHead = 5;
inline constexpr size_t kEndSector = 6;
inline constexpr size_t kEndCylinder = 7;
inline constexpr size_t kFirstSector = 8;
inline constexpr size_t kSectorCount = 12;

inline constexpr uint8_t kTypeFat12 = 0x01;
inline constexpr uint8_t kTypeSmallFat16 = 0x04;
inline constexpr uint8_t kTypeFat16 = 0x06;
}  // namespace partition

// The boot parameter block.
namespace bpb {
inline constexpr size_t kOemName = 3;
inline constexpr size_t kBytesPerSector = 11;
inline constexpr size_t kSectorsPerCluster = 13;
inline constexpr size_t kReservedSectors = 14;
inline constexpr size_t kFatCount = 16;
inline constexpr size_t kRootEntries = 17;
inline constexpr size_t kTotalSectors16 = 19;
inline constexpr size_t kMediaByte = 21;
inline constexpr size_t kFatSize16 = 22;
inline constexpr size_t kSectorsPerTrack = 24;
inline constexpr size_t kHeads = 26;
inline constexpr size_t kTotalSectors32 = 32;
inline constexpr size_t kTail16 = 36;

// From here on the FAT32 fields overlay the FAT12 and FAT16 tail, which also starts at 36.
// ReadGeometry reads this one only when kFatSize16 holds 0.
inline constexpr size_t kFatSize32 = 36;
inline constexpr size_t kRootCluster = 44;
inline constexpr size_t kInfoSector = 48;
inline constexpr size_t kBackupBootSector = 50;
inline constexpr size_t kTail32 = 64;

// Within either tail.
inline constexpr size_t kTailDrive = 0;
inline constexpr size_t kTailSignature = 2;
inline constexpr size_t kTailVolumeId = 3;
inline constexpr size_t kTailLabel = 7;
inline constexpr size_t kTailType = 18;
}  // namespace bpb

// FAT32's FSInfo sector.
namespace info {
inline constexpr size_t kLeadOffset = 0;
inline constexpr uint32_t kLead = 0x41615252;
inline constexpr size_t kStructureOffset = 484;
inline constexpr uint32_t kStructure = 0x61417272;
inline constexpr size_t kFreeCount = 488;
inline constexpr size_t kNextFree = 492;
inline constexpr size_t kTrailOffset = 508;
// Its upper half falls on offset 510, so this word also supplies the 0xaa55 signature.
inline constexpr uint32_t kTrail = 0xaa550000;
inline constexpr uint32_t kUnknown = 0xffffffff;
}  // namespace info

// Rounds up without adding to `value` first, which could overflow: 513 by 512 gives 1 + 1, 512 by
// 512 gives 1. `divisor` must not be 0.
constexpr uint32_t DivideUp(uint32_t value, uint32_t divisor) {
  return value / divisor + (value % divisor != 0 ? 1 : 0);
}

}  // namespace zor::fat
