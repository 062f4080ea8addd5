#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "base/byte_order.h"
#include "storage/fat/fat_env.h"
#include "storage/fat/fat_volume.h"

namespace zor {
namespace {

using namespace fat;

struct ClusterRow {
  uint32_t max_sectors;
  uint8_t sectors_per_cluster;  // 0 where FAT16 does not fit.
};

constexpr ClusterRow FAT16_CLUSTER_TABLE[] = {
    {8400, 0},    {24576, 2},   {49152, 4},    {98304, 8},
    {196608, 16}, {393216, 32}, {4194304, 64}, {0xffffffff, 0},
};

constexpr uint32_t kMinRootEntries = 512;
constexpr uint32_t kFat32SectorsPerCluster = 64;
constexpr uint32_t kFat32ReservedSectors = 32;
constexpr uint16_t kInfoSector = 1;
constexpr uint16_t kBackupBootSector = 6;
constexpr uint8_t kFixedDisk = 0xf8;
constexpr uint8_t kFirstHardDrive = 0x80;
constexpr uint8_t kTailSignature = 0x29;
constexpr uint32_t kVolumeId = 0xabcd1234;
constexpr std::array<uint8_t, 3> kJump = {0xeb, 0x00, 0x90};

// In sectors of the medium.
struct Plan {
  uint32_t start;
  uint32_t size;
  bool fat32;
  uint32_t sectors_per_cluster;
  uint32_t reserved_sectors;
  uint32_t root_entries;
  uint32_t root_sectors;
  uint32_t fat_size;
};

uint32_t FatSize(const Plan& plan, uint32_t sector_size) {
  const uint32_t available = plan.size - plan.reserved_sectors - plan.root_sectors;
  const uint32_t divisor = (sector_size / 2 * plan.sectors_per_cluster + 1) / (plan.fat32 ? 2 : 1);
  const uint32_t sectors = DivideUp(available, divisor);
  // That estimate forgets the two reserved entries.
  const uint32_t clusters = (available - sectors) / plan.sectors_per_cluster;
  const uint32_t entries = sectors * (sector_size / (plan.fat32 ? 4 : 2));
  return entries < clusters + kFirstCluster ? sectors + 1 : sectors;
}

std::optional<Plan> MakePlan(const media& medium) {
  if (!IsValidSectorSize(medium.sec_size) || medium.sectors == 0 ||
      medium.num_sec <= medium.sectors + FAT16_CLUSTER_TABLE[0].max_sectors) {
    return std::nullopt;
  }
  Plan plan{};
  plan.start = medium.sectors;
  plan.size = medium.num_sec - plan.start;
  plan.sectors_per_cluster = std::ranges::find_if(FAT16_CLUSTER_TABLE, [&](const ClusterRow& row) {
                               return plan.size <= row.max_sectors;
                             })->sectors_per_cluster;
  plan.fat32 = plan.sectors_per_cluster == 0;
  if (plan.fat32) {
    FatPrint("Disk too large to be FAT16, formatting as FAT32\n");
    plan.sectors_per_cluster = kFat32SectorsPerCluster;
    plan.reserved_sectors = kFat32ReservedSectors;
  } else {
    plan.reserved_sectors = 1;
    plan.root_entries = std::max(kMinRootEntries, ((plan.size + 65536) / 256) & ~1u);
    plan.root_sectors = DivideUp(plan.root_entries * kEntrySize, medium.sec_size);
  }
  if (plan.sectors_per_cluster * medium.sec_size > kFatMaxClusterSize) return std::nullopt;
  plan.fat_size = FatSize(plan, medium.sec_size);
  return plan;
}

void StoreText(uint8_t* field, std::string_view text) { std::ranges::copy(text, field); }

void FillMasterBootRecord(uint8_t* sector, const media& medium, const Plan& plan) {
  uint8_t* entry = sector + partition::kTableOffset;
  entry[partition::kStartHead] = 1;
  entry[partition::kStartSector] = 1;
  entry[partition::kType] = partition::kTypeSmallFat16;  // Whatever the size: the mount takes it.
  entry[partition::kEndHead] = static_cast<uint8_t>(medium.heads - 1);
  entry[partition::kEndSector] = medium.sectors;
  entry[partition::kEndCylinder] = medium.heads;  // Nothing reads the C/H/S fields.
  StoreLe32(entry + partition::kFirstSector, plan.start);
  StoreLe32(entry + partition::kSectorCount, plan.size);
  StoreLe16(sector + kSignatureOffset, kSignature);
}

void FillBootSector(uint8_t* sector, const media& medium, const Plan& plan) {
  std::ranges::copy(kJump, sector);
  StoreText(sector + bpb::kOemName, "DRAVIK96");
  StoreLe16(sector + bpb::kBytesPerSector, static_cast<uint16_t>(medium.sec_size));
  sector[bpb::kSectorsPerCluster] = static_cast<uint8_t>(plan.sectors_per_cluster);
  StoreLe16(sector + bpb::kReservedSectors, static_cast<uint16_t>(plan.reserved_sectors));
  sector[bpb::kFatCount] = 1;
  StoreLe16(sector + bpb::kRootEntries, static_cast<uint16_t>(plan.root_entries));
  if (plan.size <= UINT16_MAX) {
    StoreLe16(sector + bpb::kTotalSectors16, static_cast<uint16_t>(plan.size));
  } else {
    StoreLe32(sector + bpb::kTotalSectors32, plan.size);
  }
  sector[bpb::kMediaByte] = kFixedDisk;
  StoreLe16(sector + bpb::kSectorsPerTrack, medium.sectors);
  StoreLe16(sector + bpb::kHeads, medium.heads);
  if (plan.fat32) {
    StoreLe32(sector + bpb::kFatSize32, plan.fat_size);
    StoreLe32(sector + bpb::kRootCluster, kFirstCluster);
    StoreLe16(sector + bpb::kInfoSector, kInfoSector);
    StoreLe16(sector + bpb::kBackupBootSector, kBackupBootSector);
  } else {
    StoreLe16(sector + bpb::kFatSize16, static_cast<uint16_t>(plan.fat_size));
  }
  uint8_t* tail = sector + (plan.fat32 ? bpb::kTail32 : bpb::kTail16);
  tail[bpb::kTailDrive] = kFirstHardDrive;
  tail[bpb::kTailSignature] = kTailSignature;
  StoreLe32(tail + bpb::kTailVolumeId, kVolumeId);
  StoreText(tail + bpb::kTailLabel, "NO NAME    ");
  StoreText(tail + bpb::kTailType, plan.fat32 ? "FAT32   " : "FAT16   ");
  StoreLe16(sector + kSignatureOffset, kSignature);
}

void FillInfoSector(uint8_t* sector, const media&, const Plan&) {
  StoreLe32(sector + info::kLeadOffset, info::kLead);
  StoreLe32(sector + info::kStructureOffset, info::kStructure);
  StoreLe32(sector + info::kFreeCount, info::kUnknown);
  StoreLe32(sector + info::kNextFree, info::kUnknown);
  StoreLe32(sector + info::kTrailOffset, info::kTrail);
}

// The two reserved entries and, for FAT32, the root directory's one cluster.
void FillFirstFatSector(uint8_t* sector, const media&, const Plan& plan) {
  if (plan.fat32) {
    for (uint32_t entry = 0; entry <= kFirstCluster; ++entry) {
      StoreLe32(sector + 4 * entry, 0x0fffff00 | kFixedDisk);
    }
  } else {
    StoreLe16(sector, 0xff00 | kFixedDisk);
    StoreLe16(sector + 2, 0xffff);
  }
}

}  // namespace

int fat_format(media& medium) {
  const std::optional<Plan> plan = MakePlan(medium);
  if (!plan) return -1;

  const auto write = [&](uint32_t at, void (*fill)(uint8_t*, const media&, const Plan&)) {
    alignas(4) std::array<uint8_t, kMaxSectorSize> sector{};
    fill(sector.data(), medium, *plan);
    return media_write(medium, at, sector.data(), 1) == 1;
  };
  const uint32_t fat_start = plan->start + plan->reserved_sectors;
  const uint32_t root_sectors = plan->fat32 ? plan->sectors_per_cluster : plan->root_sectors;

  // Sector 0 is cleared first and written last, so that a half-made volume never mounts.
  const bool done = ZeroMediaSectors(medium, 0, 1) && write(plan->start, FillBootSector) &&
                    (!plan->fat32 || write(plan->start + kInfoSector, FillInfoSector)) &&
                    write(fat_start, FillFirstFatSector) &&
                    ZeroMediaSectors(medium, fat_start + 1, plan->fat_size - 1 + root_sectors) &&
                    write(0, FillMasterBootRecord);
  return done ? 0 : -1;
}

}  // namespace zor
