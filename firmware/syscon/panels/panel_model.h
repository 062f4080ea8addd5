// The models of hosted panel, by the type that a device's deviceCode gives.
#pragma once

#include <cstdint>
#include <span>

namespace zor {

enum class EPanelFamily : uint8_t { kNone = 0, kLegendKey = 1, kDisplay = 2 };

// The types that behave in ways of their own.
inline constexpr int kPresetPanel = 28;           // Its displays show a preset for a few seconds.
inline constexpr int kMultiDestPanel = 32;        // Eight displays, each a destination's take key.
inline constexpr int kMultiDestKeypadPanel = 33;  // The same with a keypad.
inline constexpr int kBreakawayPanel = 34;        // A display for each of four levels.
inline constexpr int kSparseLegendPanel = 35;     // Some key positions are not fitted.
inline constexpr int kKeypadPanel = 36;

struct TPanelModel {
  int type;
  EPanelFamily family;
  uint8_t setup_kind;  // What DUMB_SETUP calls it.
  uint8_t keys;
  // On a display panel the displays come first, then keys with lamps, then plain keys.
  uint8_t displays = 0;
  uint8_t first_plain_key = 0;
  // The key at each of the first positions on the wire; later ones stand for themselves.
  std::span<const uint8_t> key_at_position = {};
  bool updates_remapped = false;  // Else only key reports use positions.
};

// Null for an unknown type.
const TPanelModel* FindPanelModel(int type);

}  // namespace zor
