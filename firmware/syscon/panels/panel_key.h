// What one key or display of a hosted panel is to show. Setters mark what really changes and
// getters clear the mark, so rendering a whole panel again costs no traffic on the link.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/fixed_string.h"
#include "syscon/config/button_type.h"

namespace zor {

enum class EKeyKind : uint8_t {
  kLegend = 0,  // Text or a flash value, and a colour.
  kLamp = 1,
  kText = 2,
  kLampAndText = 3,
  kPlain = 4,  // Shows nothing.
};

enum class ELamp : uint8_t { kOff = 0, kOn = 1, kPartly = 2 };

// Operations that a kind of key has no means for do nothing.
class CPanelKey {
 public:
  static constexpr size_t kTextLength = 15;
  // The rest of a legend key's text is its short form, which it shows on a second line.
  static constexpr size_t kFirstLineLength = 10;

  // Blank and not held. The colour and the flash value stay.
  void Init(EKeyKind kind);

  // A text replaces a flash value, and the other way round. A null text does nothing.
  void SetText(const char* text);
  void SetText(std::string_view text);
  [[gnu::format(printf, 2, 3)]] void Printf(const char* format, ...);
  void Clear() { SetText(""); }
  void SetFlash(uint8_t value);
  void SetColour(uint8_t code);
  void SetLamp(ELamp state);
  // Has everything sent again.
  void MarkChanged();

  // Padded with blanks to kTextLength; null on a key without text.
  const char* GetText();
  uint8_t GetFlash();
  // What the wire carries: a legend key's colour index, else the lamp state.
  uint8_t GetColourIndex();
  static uint8_t ColourIndex(uint8_t code);

  bool IsTextChanged() const { return text_changed_; }
  bool IsFlashChanged() const { return flash_mode_ && flash_changed_; }
  bool IsColourChanged() const { return colour_changed_; }
  // Whether the short form has ever been used since Init.
  bool IsShortChanged() const { return short_changed_; }
  bool IsShortBlank() const { return short_blank_; }
  bool IsFlashing() const { return flash_mode_; }
  bool IsBlank() const { return HasText() && !flash_mode_ && blank_; }
  bool IsDark() const { return (kind_ == EKeyKind::kLegend || HasLamp()) && colour_ == 0; }

  bool held() const { return held_; }
  void set_held(bool held) { held_ = held; }
  // The button that a legend key was last rendered for.
  EButtonType button_type() const { return button_type_; }
  void set_button_type(EButtonType type) { button_type_ = type; }

 private:
  bool HasText() const { return kind_ != EKeyKind::kLamp && kind_ != EKeyKind::kPlain; }
  bool HasLamp() const { return kind_ == EKeyKind::kLamp || kind_ == EKeyKind::kLampAndText; }
  void StoreText(std::string_view text);
  void StoreColour(uint8_t colour);

  FixedString<kTextLength> text_;
  std::array<char, kTextLength + 1> display_text_{};
  EKeyKind kind_{};
  EButtonType button_type_{};
  uint8_t colour_ = 0;  // A colour code or a lamp state.
  uint8_t flash_ = 0;
  bool held_ = false;
  bool blank_ = false;
  bool short_blank_ = false;
  bool short_changed_ = false;
  bool text_changed_ = false;
  bool colour_changed_ = false;
  bool flash_mode_ = false;
  bool flash_changed_ = false;
};

}  // namespace zor
