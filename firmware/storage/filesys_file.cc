#include "storage/fat/fat.h"
#include "storage/filesys.h"
#include "storage/mount_table.h"

namespace zor {
namespace {

// The mount point that a handle was opened on; null once the handle is stale.
MountPoint* CurrentMount(uint32_t index, uint32_t generation) {
  const std::span<MountPoint> points = MountPoints();
  if (index >= points.size()) return nullptr;
  return points[index].mounted() && points[index].generation == generation ? &points[index]
                                                                           : nullptr;
}

}  // namespace

FileSysFile::~FileSysFile() {
  if (is_open()) close();
}

MountPoint* FileSysFile::MountIf(Kind kind) const {
  return kind_ == kind ? CurrentMount(mount_index_, generation_) : nullptr;
}

void FileSysFile::Bind(const ResolvedPath& path, Kind kind) {
  mount_index_ = path.index;
  generation_ = path.point->generation;
  kind_ = kind;
}

int FileSysFile::open(std::string_view path) { return OpenFile(path, false); }
int FileSysFile::create(std::string_view path) { return OpenFile(path, true); }

int FileSysFile::OpenFile(std::string_view path, bool truncate) {
  const MutexLock lock(filesys_mutex);
  CloseLocked();
  const ResolvedPath resolved = ResolvePath(path);
  if (const int refusal = CheckNamedPath(resolved); refusal != 0) return refusal;

  MountPoint& point = *resolved.point;
  const int result = point.type == FATFS
                         ? (truncate ? fat_create : fat_open)(point.volume, fat_, resolved.rest)
                         : (truncate ? bootfs_create : bootfs_open)(boot_, resolved.rest);
  if (result == 0) Bind(resolved, Kind::kFile);
  return result;
}

size_t FileSysFile::read(void* buffer, size_t item_size, size_t count) {
  const MutexLock lock(filesys_mutex);
  MountPoint* point = MountIf(Kind::kFile);
  if (point == nullptr || item_size == 0) return 0;
  const std::span bytes(static_cast<uint8_t*>(buffer), item_size * count);
  const uint32_t done = point->type == FATFS ? fat_read(point->volume, fat_, position_, bytes)
                                             : bootfs_read(boot_, position_, bytes);
  position_ += done;
  return done / item_size;
}

size_t FileSysFile::write(const void* data, size_t item_size, size_t count) {
  const MutexLock lock(filesys_mutex);
  MountPoint* point = MountIf(Kind::kFile);
  if (point == nullptr || item_size == 0) return 0;
  const std::span bytes(static_cast<const uint8_t*>(data), item_size * count);
  const uint32_t done = point->type == FATFS ? fat_write(point->volume, fat_, position_, bytes)
                                             : bootfs_write(boot_, position_, bytes);
  position_ += done;
  return done / item_size;
}

int FileSysFile::seek(int32_t offset, int whence) {
  const MutexLock lock(filesys_mutex);
  const MountPoint* point = MountIf(Kind::kFile);
  if (point == nullptr) return kFileSysFailed;
  const auto distance = static_cast<uint32_t>(offset);
  if (whence == kSeekSet) position_ = distance;
  if (whence == kSeekCur) position_ += distance;
  if (whence == kSeekEnd) position_ = (point->type == FATFS ? fat_.size : bootfs_size()) + distance;
  return 0;
}

uint32_t FileSysFile::tell() const {
  const MutexLock lock(filesys_mutex);
  return MountIf(Kind::kFile) != nullptr ? position_ : 0;
}

int FileSysFile::close() {
  const MutexLock lock(filesys_mutex);
  return CloseLocked();
}

int FileSysFile::CloseLocked() {
  MountPoint* point = MountIf(Kind::kFile);
  kind_ = Kind::kClosed;
  position_ = 0;
  if (point == nullptr) return kFileSysFailed;
  return point->type == FATFS ? fat_close(point->volume, fat_) : bootfs_close(boot_);
}

int FileSysFile::opendir(std::string_view path) {
  const MutexLock lock(filesys_mutex);
  CloseLocked();
  if (path.empty() || path == "/") {
    kind_ = Kind::kMountList;
    return 0;
  }
  const ResolvedPath resolved = ResolvePath(path);
  if (resolved.point == nullptr) return kFileSysFailed;
  const int result = resolved.point->type == FATFS
                         ? fat_opendir(resolved.point->volume, fat_, resolved.rest)
                         : bootfs_opendir(resolved.rest);
  if (result == 0) Bind(resolved, Kind::kDirectory);
  return result;
}

int FileSysFile::readdir(FileSysStat& status) {
  const MutexLock lock(filesys_mutex);
  readdir_failed_ = false;
  if (kind_ == Kind::kMountList) {
    position_ = NameNextMount(status.name, position_);
    if (position_ == 0) return -1;
    status.size = 0;
    FileSysHandler::stat_now(status, true);
    return 0;
  }

  int advance = -1;
  if (MountPoint* point = MountIf(Kind::kDirectory); point != nullptr && point->type == FATFS) {
    advance = fat_readdir(point->volume, fat_, position_, status);
  } else if (point != nullptr) {
    bootfs_header_t header;
    advance = bootfs_readdir(position_, header);
    if (advance > 0) DescribeBootImage(header, status);
  }
  readdir_failed_ = advance < 0;
  if (advance <= 0) return -1;
  position_ += static_cast<uint32_t>(advance);
  return 0;
}

void FileSysFile::closedir() {
  const MutexLock lock(filesys_mutex);
  const MountPoint* point = MountIf(Kind::kDirectory);
  if (point != nullptr && point->type == BOOTFS) bootfs_closedir();
  if (!is_open()) kind_ = Kind::kClosed;
}

}  // namespace zor
