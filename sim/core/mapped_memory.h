#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "base/pinned.h"

namespace zor::sim {

// Pages mapped from the workstation. They cost memory only once they are touched.
class MappedMemory : Pinned {
 public:
  // `size` zero bytes.
  explicit MappedMemory(size_t size);
  // The whole of a file. Stores reach the file even if the simulator is killed. Throws Error.
  explicit MappedMemory(const std::filesystem::path& file);
  ~MappedMemory();

  // Makes memory that is not a file's read as zeros again.
  void Clear();

  std::span<uint8_t> bytes() const { return bytes_; }
  uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }

 private:
  std::span<uint8_t> bytes_;
};

}  // namespace zor::sim
