// A read-only stream over a file. It is some 40 KB large: keep it off small stacks.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/fixed_string.h"
#include "storage/filesys.h"
#include "zeld/stream_buf.h"

namespace zor {

class EFileBuf final : public EStreamBuf {
 public:
  static constexpr size_t kBufferSize = 8192;

  // Names the file, closing the previous one. From here on is_open is true, and a file that
  // cannot be opened reads as empty.
  void Init(std::string_view path);
  // Opens the file; `mode` must be 'r'. Returns null on failure.
  EFileBuf* Open(int mode);
  // Reading goes on at byte `position` of the open file.
  void SetReadPosition(uint32_t position);
  // Harmless on a closed file. The destructor closes too.
  void Close();

  bool is_open() const override { return eback != nullptr; }
  bool failed() const override { return failed_; }
  int sync() override { return 0; }

 private:
  int underflow() override;
  void EmptyGetArea() { SetGetArea(std::span(buffer_).first(0)); }

  FixedString<255> path_;
  std::array<uint8_t, kBufferSize> buffer_{};
  uint32_t size_ = 0;
  uint32_t position_ = 0;
  bool failed_ = false;
  FileSysFile file_;
};

}  // namespace zor
