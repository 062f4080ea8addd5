#include "kernel/trace.h"

#include <algorithm>

#include "base/fixed_string.h"
#include "kernel/console.h"

namespace zor {

uint32_t TraceMask;

int tracePrintf(uint32_t classes, const char* format, ...) {
  if (!IsTracing(classes)) return 0;
  va_list args;
  va_start(args, format);
  const int length = zor::vprintf(format, args);
  va_end(args);
  return length;
}

void PrintHexRows(ByteSpan data) {
  constexpr size_t kRowBytes = 16;
  for (size_t offset = 0; offset < data.size(); offset += kRowBytes) {
    const ByteSpan row = data.subspan(offset, std::min(kRowBytes, data.size() - offset));
    auto line = Format<80>("%06x:", static_cast<unsigned>(offset));
    for (const uint8_t byte : row) line.AppendFormat(" %02x", byte);
    for (size_t i = row.size(); i <= kRowBytes; ++i) line.Append("   ");
    for (const uint8_t byte : row) line.Append(IsPrintable(byte) ? static_cast<char>(byte) : '.');
    puts(line);
  }
}

void hexDump(ByteSpan data, const char* title) {
  puts(title);
  PrintHexRows(data);
  puts("");
}

}  // namespace zor
