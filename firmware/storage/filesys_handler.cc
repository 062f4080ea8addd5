#include <algorithm>

#include "base/assert.h"
#include "base/text.h"
#include "kernel/console.h"
#include "storage/fat/fat.h"
#include "storage/fat/fat_env.h"
#include "storage/file_clock.h"
#include "storage/filesys.h"
#include "storage/iomedia.h"
#include "storage/mount_table.h"

namespace zor {
namespace {

bool media_check_wanted;

MountPoint* At(int index) { return &MountPoints()[static_cast<size_t>(index)]; }

bool Mount(MountPoint& point) {
  if (point.type == FATFS && fat_mount(*point.medium, point.volume, media_check_wanted) != 0) {
    return false;
  }
  ++point.generation;
  point.flags |= MPF_MOUNTED;
  return true;
}

void Lock(MountPoint& point) { point.flags = (point.flags | MPF_LOCKED) & ~MPF_MOUNTED; }

// True when the medium is mounted again.
bool Release(MountPoint* p) {
  ZOR_ASSERT((p->flags & MPF_MOUNTED) == 0);
  ZOR_ASSERT(p->flags & MPF_LOCKED);
  p->flags &= ~MPF_LOCKED;
  if ((p->flags & MPF_ATTACHED) == 0 || !Mount(*p)) return false;
  if (p->type == FATFS) iomedia_signal_mounted();
  return true;
}

// Runs `on_fat(volume, rest)` or `on_boot(rest)`, as the medium that `path` names requires.
template <typename OnFat, typename OnBoot>
int Dispatch(std::string_view path, OnFat on_fat, OnBoot on_boot) {
  const MutexLock lock(filesys_mutex);
  const ResolvedPath resolved = ResolvePath(path);
  if (const int refusal = CheckNamedPath(resolved); refusal != 0) return refusal;
  return resolved.point->type == FATFS ? on_fat(resolved.point->volume, resolved.rest)
                                       : on_boot(resolved.rest);
}

int Remove(std::string_view path, FatKind kind) {
  return Dispatch(
      path, [&](auto& volume, auto rest) { return fat_remove(volume, rest, kind); }, bootfs_remove);
}

}  // namespace

void FileSysHandler::init(bool media_check) {
  media_check_wanted = media_check;
  kthread_mutex_init(filesys_mutex);
  SetFatEnvironment(
      {.print = [](const char* text) { printf("%s", text); }, .now = FileTimeFromClockChip});
}

void FileSysHandler::mount_boot() {
  bootfs_init_header();
  insert_media(attach_media("bf0"), "boot", nullptr, BOOTFS);
}

int FileSysHandler::attach_media(std::string_view slot_name) {
  const MutexLock lock(filesys_mutex);
  MountPoint& point = AddMountPoint();
  point.slot_name.Set(slot_name);
  printf("attached media slot \"%s\"\n", point.slot_name.c_str());
  return static_cast<int>(MountPoints().size()) - 1;
}

void FileSysHandler::insert_media(int index, std::string_view media_name, media* medium,
                                  FileSysType type) {
  const MutexLock lock(filesys_mutex);
  MountPoint* p = At(index);
  ZOR_ASSERT((p->flags & MPF_MOUNTED) == 0);
  p->medium = medium;
  p->media_name.Set(media_name);
  p->type = type;
  p->flags |= MPF_ATTACHED;
  if ((p->flags & MPF_LOCKED) != 0) return;

  printf("about to mount %s from \"%s\"\n", type == FATFS ? "FATFS" : "BOOTFS",
         p->media_name.c_str());
  if (!Mount(*p)) return;
  printf("mounted media %s in slot %s with %s\n", p->media_name.c_str(), p->slot_name.c_str(),
         type == FATFS ? "FAT" : "BOOTFS");
  if (type == FATFS) iomedia_signal_mounted();
}

void FileSysHandler::unmount_media(int index) {
  const MutexLock lock(filesys_mutex);
  MountPoint& point = *At(index);
  if (point.mounted()) printf("unmounted media in slot %s\n", point.slot_name.c_str());
  point.flags &= ~(MPF_MOUNTED | MPF_ATTACHED);
}

int FileSysHandler::lock_media(int index) {
  const MutexLock lock(filesys_mutex);
  if (At(index)->mounted()) Lock(*At(index));
  return 0;
}

void FileSysHandler::release_media(int index) {
  const MutexLock lock(filesys_mutex);
  Release(At(index));
}

int FileSysHandler::format(std::string_view path) {
  printf("format \"%.*s\"\n", static_cast<int>(path.size()), path.data());
  MountPoint* point = nullptr;
  {
    const MutexLock lock(filesys_mutex);
    const ResolvedPath resolved = ResolvePath(path, MPF_ATTACHED);
    point = resolved.point;
    if (point == nullptr) return kFileSysNoMedium;
    printf("resolved to index %u\n", resolved.index);
    if (point->type != FATFS) return kFileSysFailed;
    Lock(*point);
  }
  // No path leads to a locked mount point, so the other media can stay in service.
  printf("formatting FAT file system\n");
  const int result = fat_format(*point->medium);

  const MutexLock lock(filesys_mutex);
  return Release(point) ? result : kFileSysFailed;
}

int FileSysHandler::remove(std::string_view path) { return Remove(path, FatKind::kFile); }
int FileSysHandler::rmdir(std::string_view path) { return Remove(path, FatKind::kDirectory); }
int FileSysHandler::mkdir(std::string_view path) { return Dispatch(path, fat_mkdir, bootfs_mkdir); }

int FileSysHandler::stat(std::string_view path, FileSysStat& status) {
  return Dispatch(
      path, [&](auto& volume, auto rest) { return fat_stat(volume, rest, status); },
      [&](auto rest) {
        bootfs_header_t header;
        const int result = bootfs_stat(rest, header);
        if (result == 0) DescribeBootImage(header, status);
        return result;
      });
}

int FileSysHandler::utime(std::string_view path, uint32_t year, uint32_t month, uint32_t day,
                          uint32_t hour, uint32_t minute, uint32_t second) {
  const FileTime time{year, month, day, hour, minute, second};
  return Dispatch(
      path, [&](auto& volume, auto rest) { return fat_utime(volume, rest, time); },
      [&](auto rest) { return bootfs_utime(rest, time); });
}

int FileSysHandler::chmod(std::string_view path, uint32_t attributes) {
  return Dispatch(
      path, [&](auto& volume, auto rest) { return fat_set_attr(volume, rest, attributes); },
      [&](auto rest) { return bootfs_chmod(rest, attributes); });
}

int FileSysHandler::list_mounts(char* buffer, size_t size, int index) {
  const MutexLock lock(filesys_mutex);
  return static_cast<int>(NameNextMount({buffer, size}, static_cast<uint32_t>(index)));
}

void FileSysHandler::stat_now(FileSysStat& status, bool directory) {
  status.created = status.modified = FileTimeNow();
  status.accessed = status.created.date();
  status.attributes = (status.attributes & ~kFileDirectory) | (directory ? kFileDirectory : 0);
}

void hexdump(HexdumpPrinter print, const char* title, const void* data, size_t count) {
  constexpr size_t kRow = 16;
  const auto* bytes = static_cast<const uint8_t*>(data);
  print("%s:\n", title);
  for (size_t offset = 0; offset < count; offset += kRow) {
    const std::span row(bytes + offset, std::min(kRow, count - offset));
    const auto missing = static_cast<int>(kRow - row.size());
    print("%03x:", static_cast<unsigned>(offset));
    for (const uint8_t byte : row) print(" %02x", byte);
    print("%*s  ", 3 * missing, "");
    for (const uint8_t byte : row) print("%c", IsPrintable(byte) ? byte : '.');
    print("%*s\n", missing, "");
  }
}

}  // namespace zor
