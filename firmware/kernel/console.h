// Console output. It is synchronous and runs with interrupts masked, so it works anywhere, a panic
// included, and up to 256 bytes of one call stay together. It is also slow: about 87 us a byte,
// during which nothing else runs.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string_view>

namespace zor {

// Selects the device that sends a byte. Until then output is dropped.
void cn_set_device(void (*output)(uint8_t byte));
// The tap sees each byte as it is sent; the write hook sees each text before line ends are
// expanded. Both can be called with interrupts masked and must never block or switch threads.
void cn_set_tap(void (*tap)(uint8_t byte));
void cn_set_write_hook(void (*hook)(std::string_view text));

// A line feed goes out as carriage return and line feed. cnputc bypasses the write hook.
void cnputc(uint8_t byte);
void cnwrite(std::string_view text);
// Output is never buffered, so there is nothing to wait for.
inline void cnflush() {}

// See base/format.h for the conversions. Each returns the number of characters.
[[gnu::format(printf, 1, 2)]] int printf(const char* format, ...);
[[gnu::format(printf, 1, 2)]] int kprintf(const char* format, ...);
int vprintf(const char* format, va_list args);
// Prints `text` and a line feed.
int puts(std::string_view text);
int putchar(int character);

}  // namespace zor
