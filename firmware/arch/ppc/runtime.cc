// The few routines that the compiler and its headers expect of a library. This file is compiled
// so that its loops are not turned back into calls of themselves.

#include <cstddef>
#include <cstdint>
#include <new>

#include "base/assert.h"

namespace {

using Word [[gnu::may_alias]] = uint32_t;

bool IsWordAligned(const void* pointer) {
  return reinterpret_cast<uintptr_t>(pointer) % sizeof(Word) == 0;
}

// Safe for an overlap as long as `to` lies below `from`.
void CopyUpwards(uint8_t* to, const uint8_t* from, size_t size) {
  if (IsWordAligned(to) && IsWordAligned(from)) {
    for (; size >= sizeof(Word); size -= sizeof(Word), to += sizeof(Word), from += sizeof(Word)) {
      *reinterpret_cast<Word*>(to) = *reinterpret_cast<const Word*>(from);
    }
  }
  while (size-- != 0) *to++ = *from++;
}

}  // namespace

// NOLINTBEGIN(bugprone-reserved-identifier): the names are the compiler's.
extern "C" {

void* memmove(void* destination, const void* source, size_t size) {
  auto* const to = static_cast<uint8_t*>(destination);
  const auto* const from = static_cast<const uint8_t*>(source);
  if (to <= from || to >= from + size) {
    CopyUpwards(to, from, size);
  } else {
    while (size-- != 0) to[size] = from[size];
  }
  return destination;
}

void* memcpy(void* destination, const void* source, size_t size) {
  return memmove(destination, source, size);
}

void* memset(void* destination, int value, size_t size) {
  auto* to = static_cast<uint8_t*>(destination);
  const auto byte = static_cast<uint8_t>(value);
  for (; size != 0 && !IsWordAligned(to); --size) *to++ = byte;
  for (; size >= sizeof(Word); size -= sizeof(Word), to += sizeof(Word)) {
    *reinterpret_cast<Word*>(to) = byte * 0x01010101U;
  }
  while (size-- != 0) *to++ = byte;
  return destination;
}

int memcmp(const void* first, const void* second, size_t size) {
  const auto* const a = static_cast<const uint8_t*>(first);
  const auto* const b = static_cast<const uint8_t*>(second);
  for (size_t i = 0; i < size; ++i) {
    if (a[i] != b[i]) return a[i] - b[i];
  }
  return 0;
}

void* memchr(const void* bytes, int value, size_t size) {
  for (auto* at = static_cast<const uint8_t*>(bytes); size != 0; --size, ++at) {
    if (*at == static_cast<uint8_t>(value)) return const_cast<uint8_t*>(at);
  }
  return nullptr;
}

size_t strlen(const char* text) {
  size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

void abort() { zor::abort(); }
void __cxa_pure_virtual() { zor::abort(); }

// The firmware never exits, so no static is ever destroyed.
void* __dso_handle;
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }

}  // extern "C"

// A failed bounds check of a standard container.
namespace std {
void __throw_out_of_range_fmt(const char*, ...) { zor::abort(); }
}  // namespace std
// NOLINTEND(bugprone-reserved-identifier)

// Virtual destructors refer to these, but there is no heap to delete from.
void operator delete(void*) noexcept { zor::abort(); }
void operator delete(void*, size_t) noexcept { zor::abort(); }
