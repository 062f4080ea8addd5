/*
 * Closes the descriptor it holds on destruction, with -1 standing for none; moves transfer it.
 */
#pragma once

#include <unistd.h>

#include <utility>

namespace zor::sim {

// Owns one of the workstation's file descriptors.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    // The descriptor held before passes to `other`, whose destructor closes it.
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~FileDescriptor() {
    if (valid()) ::close(fd_);
  }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace zor::sim
