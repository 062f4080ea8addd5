#include "sim/core/firmware_image.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>

#include <climits>

#include "sim/core/error.h"

namespace zor::sim {

// The loader shares one instance between all who open the same file, so each image has its own.
ModuleImage::ModuleImage(const std::filesystem::path& module)
    : copy_(memfd_create(module.filename().c_str(), MFD_CLOEXEC)) {
  const FileDescriptor original(open(module.c_str(), O_RDONLY | O_CLOEXEC));
  if (!original.valid() || !copy_.valid() ||
      sendfile(copy_.get(), original.get(), nullptr, INT_MAX) <= 0) {
    throw SystemError("cannot read " + module.string());
  }
}

host::Entry ModuleImage::Load() {
  Unload();
  // Not /proc/self: debuggers and symbolizers open the same path from another process.
  const std::string path =
      "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(copy_.get());
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  void* const entry = handle_ != nullptr ? dlsym(handle_, host::kEntryName) : nullptr;
  if (entry == nullptr) throw Error(std::string("cannot load the firmware: ") + dlerror());
  return reinterpret_cast<host::Entry>(entry);
}

void ModuleImage::Unload() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
}

std::filesystem::path ModuleImage::BesideExecutable() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "zor-fc.so";
}

}  // namespace zor::sim
