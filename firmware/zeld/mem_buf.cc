/*
 * Reading and writing share one attached buffer: written bytes become readable without being
 * copied, because underflow moves the end of the get area up to the write position.
 */
#include "zeld/mem_buf.h"

namespace zor {

EStreamBuf* EMemBuf::setbuf(std::span<uint8_t> buffer) {
  return is_open() ? nullptr : SetBuffer(buffer);
}

EMemBuf* EMemBuf::SetBuffer(std::span<uint8_t> buffer) {
  if (buffer.empty()) return nullptr;
  SetGetArea(buffer.first(0));
  SetPutArea(buffer);
  return this;
}

EMemBuf* EMemBuf::Open(int mode) {
  // Counts every byte as written, so contents() and underflow reach the buffer's end.
  if (mode == 'r') pptr = epptr;
  return mode == 'r' || mode == 'w' ? this : nullptr;
}

int EMemBuf::underflow() {
  egptr = pptr;
  return gptr == egptr ? kEnd : *gptr;
}

}  // namespace zor
