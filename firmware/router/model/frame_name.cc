/*
 * Keeps the frame's name as a terminated string in NV and shows it, or the default, on the front
 * display.
 */
#include "router/model/frame_name.h"

#include <algorithm>
#include <array>

#include "base/bytes.h"
#include "board/front_panel/display.h"
#include "storage/nv_store.h"

namespace zor {

bool SaveFrameName(std::string_view name) {
  std::array<uint8_t, kFrameNameSize> record{};
  // Leaves room for the terminator: a 20-character name is cut to 15 and written as 16 bytes.
  name = name.substr(0, kFrameNameSize - 1);
  std::ranges::copy(name, record.begin());
  return nvWrite({record.data(), name.size() + 1}, kNvFrameName) == 0;
}

bool LoadFrameName(std::span<char> buffer) {
  if (buffer.empty()) return false;
  std::ranges::fill(buffer, '\0');
  // The last byte stays out of the read, so the zero fill terminates even a full-length name.
  nvRead(AsWritableBytes(buffer.first(buffer.size() - 1)), kNvFrameName);
  return buffer.front() != '\0';
}

void showFrameName() {
  std::array<char, kFrameNameSize> name;
  frontDisplayText(LoadFrameName(name) ? name.data() : kDefaultFrameName);
}

}  // namespace zor
