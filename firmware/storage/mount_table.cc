#include "storage/mount_table.h"

#include "base/assert.h"
#include "base/format.h"
#include "storage/fat/fat_entry.h"

namespace zor {
namespace {

std::array<MountPoint, FILESYS_MAXMOUNTPOINT> mount_points;
int nmountpoint;

}  // namespace

kthread_mutex_t filesys_mutex;

std::span<MountPoint> MountPoints() {
  return std::span(mount_points).first(static_cast<size_t>(nmountpoint));
}

MountPoint& AddMountPoint() {
  ZOR_ASSERT(nmountpoint < FILESYS_MAXMOUNTPOINT);
  ++nmountpoint;
  return MountPoints().back();
}

ResolvedPath ResolvePath(std::string_view path, uint32_t flags) {
  if (path.starts_with('/')) path.remove_prefix(1);
  const size_t bracket = path.find(']');
  if (!path.starts_with('[') || bracket == std::string_view::npos) return {};
  const std::string_view name = path.substr(1, bracket - 1);
  const std::string_view rest = path.substr(bracket + 1);

  const std::span<MountPoint> points = MountPoints();
  for (uint32_t i = 0; i < points.size(); ++i) {
    if (points[i].mounted() && points[i].media_name.Is(name)) return {&points[i], i, rest};
  }
  for (uint32_t i = 0; i < points.size(); ++i) {
    if (points[i].flags == flags &&
        (points[i].slot_name.Is(name) || points[i].media_name.Is(name))) {
      return {&points[i], i, rest};
    }
  }
  return {};
}

int CheckNamedPath(const ResolvedPath& path) {
  if (path.point == nullptr) return kFileSysNoMedium;
  // Without a slash, npos + 1 is the start.
  return IsDotName(path.rest.substr(path.rest.rfind('/') + 1)) ? kFileSysDotName : 0;
}

uint32_t NameNextMount(std::span<char> name, uint32_t index) {
  for (const std::span<MountPoint> points = MountPoints(); index < points.size(); ++index) {
    if (!points[index].mounted()) continue;
    snprintf(name.data(), name.size(), "[%s]", points[index].media_name.c_str());
    return index + 1;
  }
  return 0;
}

void DescribeBootImage(const bootfs_header_t& header, FileSysStat& status) {
  status.SetName(header.name_view());
  status.size = header.size;
  status.created = header.created;
  status.accessed = header.accessed;
  status.modified = header.modified;
  status.attributes = header.attributes;
}

}  // namespace zor
