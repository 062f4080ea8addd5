#include "syscon/panels/display_update.h"

#include <algorithm>

#include "base/byte_writer.h"
#include "base/fixed_string.h"

namespace zor {
namespace {

constexpr size_t kLineLength = CPanelKey::kFirstLineLength;
constexpr int kSecondLineKeys = 64;
constexpr uint8_t kFlashCode = 0x80;
constexpr uint8_t kColourCode = 0xff;
constexpr uint8_t kEndOfPacket = 0;

// A key whose two lines straddle this many items is sent again with the next update.
constexpr size_t kResendAtItem = 80;

// The first character tells the panel how to lay the line out, or to remove it.
FixedString<kLineLength> SecondLine(const CHostedPanel& panel, int key, std::string_view text) {
  using enum EButtonType;
  char style = '2';
  if (IsOneOf(panel.GetKeyButtonType(key), kDestSrcTake, kDestSrcDisplay, kDestSrcTakeClear)) {
    style = '5';
  }
  auto line = Format<kLineLength>("%c    ", panel.IsKeyShortBlank(key) ? '0' : style);
  line.Append(text.substr(kLineLength));
  return line;
}

}  // namespace

void CDisplayUpdate::Build(CHostedPanel& panel, Kind kind) {
  items_.clear();
  next_ = 0;
  for (int position = 0; position < kPanelKeys; ++position) AddKey(panel, position, kind);
}

void CDisplayUpdate::AddKey(CHostedPanel& panel, int position, Kind kind) {
  const int key = panel.RemapUpdateKey(position);
  const int number = position + 1;
  const bool full = kind == Kind::kFull;
  const bool text_changed = panel.IsKeyTextChanged(key);
  const bool colour_changed = text_changed || panel.IsKeyColourChanged(key);
  const char* const text = panel.GetKeyText(key);
  const uint8_t colour = panel.GetKeyColourIndex(key);

  if (text_changed && !(full && panel.IsKeyBlank(key))) {
    AddText(number, colour, text);
    if (!panel.IsKeyShortChanged(key)) return;
    if (items_.size() == kResendAtItem) panel.MarkKeyChanged(key);
    AddText(number + kSecondLineKeys, colour, SecondLine(panel, key, text));
  } else if (panel.IsKeyFlashChanged(key)) {
    AddShort(number, colour, kFlashCode | panel.GetKeyFlash(key));
  } else if (colour_changed && !(full && panel.IsKeyDark(key))) {
    AddShort(number, colour, kColourCode);
  }
}

void CDisplayUpdate::AddText(int number, uint8_t colour, std::string_view text) {
  Item item = {kMaxItemSize, {static_cast<uint8_t>(number), colour}};
  std::ranges::copy(AsBytes(text.substr(0, kLineLength)), &item.bytes[2]);
  // The panel would take it for a flash item, and the rest of the text for further items.
  if (item.bytes[2] >= kFlashCode) item.bytes[2] = '?';
  items_.push_back(item);
}

void CDisplayUpdate::AddShort(int number, uint8_t colour, uint8_t code) {
  items_.push_back({3, {static_cast<uint8_t>(number), colour, code}});
}

ByteSpan CDisplayUpdate::NextPacket() {
  ByteWriter writer(packet_);
  while (HasPacket() && writer.size() <= kFullPacketSize) {
    const Item& item = items_[next_++];
    writer.Bytes({item.bytes.data(), item.size});
  }
  writer.U8(kEndOfPacket);
  return writer.written();
}

}  // namespace zor
