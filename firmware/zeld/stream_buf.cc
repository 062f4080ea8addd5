/*
 * Serves characters straight from the get and put areas and turns to the subclass's virtual
 * functions when an area is used up or cannot take a character back.
 */
#include "zeld/stream_buf.h"

namespace zor {

int EStreamBuf::sputbackc(uint8_t c) {
  // A character that differs from the one before gptr goes to pbackfail, so the buffer is not
  // altered.
  if (gptr == eback || gptr[-1] != c) return pbackfail(c);
  return *--gptr;
}

size_t EStreamBuf::sgetn(std::span<uint8_t> bytes) {
  size_t count = 0;
  while (count < bytes.size() && sgetc() != kEnd) bytes[count++] = *gptr++;
  return count;
}

int EStreamBuf::discardAndRefill() {
  if (gptr != egptr) {
    gptr = egptr;
  } else if (sbumpc() == kEnd) {
    return kEnd;
  }
  return sgetc();
}

int EStreamBuf::sputc(uint8_t c) {
  if (pptr == epptr) return overflow(c);
  *pptr++ = c;
  return c;
}

size_t EStreamBuf::sputn(std::span<const uint8_t> bytes) {
  size_t count = 0;
  while (count < bytes.size() && sputc(bytes[count]) != kEnd) ++count;
  return count;
}

void EStreamBuf::SetGetArea(std::span<uint8_t> area) {
  eback = gptr = area.data();
  egptr = area.data() + area.size();
}

void EStreamBuf::SetPutArea(std::span<uint8_t> area) {
  pbase = pptr = area.data();
  epptr = area.data() + area.size();
}

}  // namespace zor
