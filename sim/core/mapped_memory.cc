/*
 * Obtains pages with mmap, either anonymous or backed by a file, and gives them back in the
 * destructor. Both constructors go through Map, which throws on failure.
 */
#include "sim/core/mapped_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include "sim/core/error.h"
#include "sim/core/file_descriptor.h"

namespace zor::sim {
namespace {

std::span<uint8_t> Map(size_t size, int flags, int fd, const std::string& what) {
  // mmap refuses a length of zero, so an empty span stands for it and the destructor skips munmap.
  if (size == 0) return {};
  void* const address = mmap(nullptr, size, PROT_READ | PROT_WRITE, flags, fd, 0);
  if (address == MAP_FAILED) throw SystemError("cannot map " + what);
  return {static_cast<uint8_t*>(address), size};
}

}  // namespace

MappedMemory::MappedMemory(size_t size)
    : bytes_(Map(size, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, "memory")) {
  // Huge pages would make a few touched bytes resident by the megabyte.
  madvise(data(), size, MADV_NOHUGEPAGE);
}

MappedMemory::MappedMemory(const std::filesystem::path& file) {
  const FileDescriptor fd(open(file.c_str(), O_RDWR | O_CLOEXEC));
  struct stat status {};
  if (!fd.valid() || fstat(fd.get(), &status) != 0) {
    throw SystemError("cannot open " + file.string());
  }
  // The mapping stays valid after `fd` is closed on return.
  bytes_ = Map(status.st_size, MAP_SHARED, fd.get(), file.string());
}

MappedMemory::~MappedMemory() {
  if (!bytes_.empty()) munmap(data(), size());
}

// Dropping the pages also returns their memory to the system.
void MappedMemory::Clear() { madvise(data(), size(), MADV_DONTNEED); }

}  // namespace zor::sim
