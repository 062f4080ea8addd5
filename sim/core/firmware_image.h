#pragma once

#include <filesystem>

#include "arch/host/machine.h"
#include "base/pinned.h"
#include "sim/core/file_descriptor.h"

namespace zor::sim {

// The program that a processor runs.
class FirmwareImage : Pinned {
 public:
  virtual ~FirmwareImage() = default;
  // Returns the entry of a copy whose statics are all fresh. The copy before it is gone.
  virtual host::Entry Load() = 0;
};

// A private copy of the host module, so that each controller has statics of its own.
class ModuleImage : public FirmwareImage {
 public:
  // Throws Error when the file cannot be read.
  explicit ModuleImage(const std::filesystem::path& module);
  ~ModuleImage() override { Unload(); }

  host::Entry Load() override;

  // The module that was built together with the running program.
  static std::filesystem::path BesideExecutable();

 private:
  void Unload();

  FileDescriptor copy_;
  void* handle_ = nullptr;
};

}  // namespace zor::sim
