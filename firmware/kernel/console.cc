#include "kernel/console.h"

#include <array>

#include "base/format.h"
#include "base/hook.h"
#include "kernel/critical_section.h"

namespace zor {
namespace {

Hook<void(uint8_t)> device;
Hook<void(uint8_t)> byte_tap;
Hook<void(std::string_view)> write_hook;

// Gathers the pieces of one call, so that they reach the console together.
class WriteBuffer : Pinned {
 public:
  ~WriteBuffer() { Flush(); }

  void Add(std::string_view text) {
    for (const char c : text) {
      characters_[size_++] = c;
      if (size_ == characters_.size()) Flush();
    }
  }

 private:
  void Flush() {
    cnwrite({characters_.data(), size_});
    size_ = 0;
  }

  std::array<char, 256> characters_;
  size_t size_ = 0;
};

}  // namespace

void cn_set_device(void (*output)(uint8_t byte)) { device.Set(output); }
void cn_set_tap(void (*tap)(uint8_t byte)) { byte_tap.Set(tap); }
void cn_set_write_hook(void (*hook)(std::string_view text)) { write_hook.Set(hook); }

void cnputc(uint8_t byte) {
  if (!device) return;
  CriticalSection critical;
  if (byte == '\n') cnputc('\r');
  device(byte);
  byte_tap(byte);
}

void cnwrite(std::string_view text) {
  if (text.empty()) return;
  CriticalSection critical;
  write_hook(text);
  for (const char c : text) cnputc(static_cast<uint8_t>(c));
}

int vprintf(const char* format, va_list args) {
  WriteBuffer buffer;
  return FormatTo([&](std::string_view piece) { buffer.Add(piece); }, format, args);
}

int printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int length = zor::vprintf(format, args);
  va_end(args);
  return length;
}

int kprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int length = zor::vprintf(format, args);
  va_end(args);
  return length;
}

int puts(std::string_view text) {
  WriteBuffer buffer;
  buffer.Add(text);
  buffer.Add("\n");
  return static_cast<int>(text.size() + 1);
}

int putchar(int character) {
  const auto c = static_cast<char>(character);
  cnwrite({&c, 1});
  return character;
}

}  // namespace zor
