/*
 * Creates and locks one directory, then hands out files in it that are first built under a draft
 * name. Image gets its file through Ensure, which runs the callback only when the file is missing,
 * and keeps one mapping per name, so later calls return the same memory.
 */
#include "sim/core/state_folder.h"

#include <fcntl.h>
#include <sys/file.h>

#include "sim/core/error.h"

namespace zor::sim {
namespace {

namespace fs = std::filesystem;

void MakeFolder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) throw Error("cannot use " + folder.string() + " as a folder: " + error.message());
}

}  // namespace

StateFolder::StateFolder(fs::path root) : root_(std::move(root)) {
  MakeFolder(root_);
  lock_ = FileDescriptor(open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!lock_.valid() || access(root_.c_str(), W_OK) != 0) {
    throw SystemError("cannot use the state folder " + root_.string());
  }
  // The lock lasts as long as lock_ stays open. LOCK_NB makes a second holder fail at once instead
  // of waiting.
  if (flock(lock_.get(), LOCK_EX | LOCK_NB) != 0) {
    throw Error("the state folder " + root_.string() + " is in use by a running rack");
  }
}

fs::path StateFolder::Ensure(const fs::path& name,
                             const std::function<void(const fs::path&)>& make) {
  fs::path path = root_ / name;
  if (fs::exists(path)) return path;
  MakeFolder(path.parent_path());
  const fs::path draft = path.string() + ".new";
  // A draft left by an interrupted run must not be taken for a fresh one.
  fs::remove(draft);
  make(draft);
  // A rename within one folder is atomic; if `make` throws, only the draft is left behind.
  fs::rename(draft, path);
  return path;
}

std::span<uint8_t> StateFolder::Image(const fs::path& name, size_t size,
                                      const std::function<void(std::span<uint8_t>)>& fill) {
  const fs::path path = Ensure(name, [&](const fs::path& draft) {
    const FileDescriptor file(open(draft.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    // Allocated now: a store into a hole on a full disk would kill the simulator later.
    if (!file.valid() || (errno = posix_fallocate(file.get(), 0, static_cast<off_t>(size))) != 0) {
      throw SystemError("cannot create " + draft.string());
    }
    if (fill) fill(MappedMemory(draft).bytes());
  });
  std::unique_ptr<MappedMemory>& image = images_[name];
  if (!image) image = std::make_unique<MappedMemory>(path);
  // An existing file is not resized, so asking for a different size throws.
  if (image->size() != size) {
    throw Error(path.string() + " should be " + std::to_string(size) + " bytes long");
  }
  return image->bytes();
}

}  // namespace zor::sim
