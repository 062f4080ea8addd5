#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>

#include "sim/core/file_descriptor.h"
#include "sim/core/mapped_memory.h"

namespace zor::sim {

// The folder in which a rack keeps what outlasts its power. Names are relative to it
// ("top/flash.bin"). A file is made whole or not at all, and never replaced. Failures throw Error.
class StateFolder : Pinned {
 public:
  // Makes the folder if need be, and holds it against other simulators.
  explicit StateFolder(std::filesystem::path root);

  const std::filesystem::path& root() const { return root_; }

  // Returns the path of the file. If it does not exist yet, `make` writes it first, at a
  // temporary path.
  std::filesystem::path Ensure(const std::filesystem::path& name,
                               const std::function<void(const std::filesystem::path&)>& make);

  // The contents of an image of fixed size, valid for as long as this object. A new one is zeros,
  // and then whatever `fill` makes of it.
  std::span<uint8_t> Image(const std::filesystem::path& name, size_t size,
                           const std::function<void(std::span<uint8_t>)>& fill = nullptr);

 private:
  std::filesystem::path root_;
  FileDescriptor lock_;
  std::map<std::filesystem::path, std::unique_ptr<MappedMemory>> images_;
};

}  // namespace zor::sim
