// The changes of a panel's cells as they go on the wire: items, in packets that end with a 0.
//
//   text    key, colour, ten characters
//   flash   key, colour, 0x80 + value
//   colour  key, colour, 0xff
//
// Keys count from 1; the second line of a legend key is the key 64 higher.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/bytes.h"
#include "base/fixed_vector.h"
#include "syscon/panels/hosted_panel.h"

namespace zor {

class CDisplayUpdate {
 public:
  enum class Kind {
    kChanges,
    kFull,  // For a panel that has just been cleared: blank texts and dark keys are left out.
  };

  // Collects what is marked as changed, and clears the marks.
  void Build(CHostedPanel& panel, Kind kind);

  bool HasPacket() const { return next_ < items_.size(); }
  // Needs HasPacket. The bytes are valid until the next call.
  ByteSpan NextPacket();

 private:
  static constexpr size_t kMaxItems = 128;
  static constexpr size_t kMaxItemSize = 2 + CPanelKey::kFirstLineLength;
  static constexpr size_t kFullPacketSize = 210;  // The item that passes it is the last.

  struct Item {
    uint8_t size;
    std::array<uint8_t, kMaxItemSize> bytes;
  };

  void AddKey(CHostedPanel& panel, int position, Kind kind);
  void AddText(int number, uint8_t colour, std::string_view text);
  void AddShort(int number, uint8_t colour, uint8_t code);

  FixedVector<Item, kMaxItems> items_;
  size_t next_ = 0;
  std::array<uint8_t, kFullPacketSize + kMaxItemSize + 1> packet_{};
};

}  // namespace zor
