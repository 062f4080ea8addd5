#include "zeld/file_buf.h"

#include <algorithm>

namespace zor {

void EFileBuf::Init(std::string_view path) {
  Close();
  path_ = path;
  failed_ = false;
  EmptyGetArea();
}

EFileBuf* EFileBuf::Open(int mode) {
  if (mode != 'r' || file_.open(path_.view()) != 0) return nullptr;
  failed_ = file_.seek(0, kSeekEnd) != 0;
  size_ = file_.tell();
  SetReadPosition(0);
  return this;
}

void EFileBuf::SetReadPosition(uint32_t position) {
  position_ = position;
  EmptyGetArea();
}

void EFileBuf::Close() {
  if (file_.is_open()) file_.close();
  size_ = 0;
}

int EFileBuf::underflow() {
  if (failed_ || position_ >= size_) return kEnd;
  const size_t wanted = std::min<size_t>(kBufferSize, size_ - position_);
  const bool in_place = file_.seek(static_cast<int32_t>(position_), kSeekSet) == 0;
  const size_t count = in_place ? file_.read(buffer_.data(), 1, wanted) : 0;
  if (count == 0) {
    failed_ = true;
    return kEnd;
  }
  position_ += static_cast<uint32_t>(count);
  SetGetArea(std::span(buffer_).first(count));
  return *gptr;
}

}  // namespace zor
