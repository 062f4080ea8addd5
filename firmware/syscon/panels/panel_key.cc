/*
 * Keeps what one key shows, together with marks for what still has to be sent. Texts pass through
 * StoreText, which pads them, works out the blank flags and leaves flash mode; colours and lamp
 * states share one field, written through StoreColour. The kind given to Init decides which
 * setters have an effect, so Init has to come first.
 */
#include "syscon/panels/panel_key.h"

#include <algorithm>
#include <cstdarg>
#include <span>

#include "base/numbers.h"
#include "base/text.h"

namespace zor {
namespace {

struct Colour {
  uint8_t code;
  uint8_t index;
};

constexpr Colour kColours[] = {{1, 1},   {3, 1},  {12, 2}, {164, 2}, {15, 3},  {133, 3},
                               {141, 3}, {51, 4}, {63, 5}, {204, 6}, {207, 7}, {255, 8}};

bool IsAllBlank(std::span<const char> text) {
  return std::ranges::all_of(text, [](char c) { return c == ' '; });
}

}  // namespace

void CPanelKey::Init(EKeyKind kind) {
  kind_ = kind;
  button_type_ = EButtonType::kNone;
  StoreText("");
  // StoreText marks the text whatever the kind, so the mark is put right here for keys without
  // text. It may also flip the short-form flags, which is why these are reset only after it.
  text_changed_ = HasText();
  held_ = colour_changed_ = short_changed_ = false;
  short_blank_ = true;
}

void CPanelKey::SetText(const char* text) {
  if (text != nullptr) SetText(std::string_view(text));
}

void CPanelKey::SetText(std::string_view text) {
  // Cut before the comparison: a text of 20 characters would otherwise differ from its stored 15
  // each time and be sent again.
  text = text.substr(0, kTextLength);
  // In flash mode even an equal text is stored, because it has to replace the flash value.
  if (HasText() && (flash_mode_ || text_ != text)) StoreText(text);
}

void CPanelKey::StoreText(std::string_view text) {
  text_ = text;
  const std::span shown = std::span(display_text_).first(kTextLength);
  // "TAKE" gives four characters and eleven blanks. The sixteenth element is not written and stays
  // the terminating zero.
  std::fill(std::ranges::copy(text, shown.begin()).out, shown.end(), ' ');
  blank_ = IsAllBlank(shown);
  if (kind_ == EKeyKind::kLegend) {
    const std::span short_form = shown.subspan(kFirstLineLength);
    // Only the displayed copy is raised to upper case; text_ keeps the caller's spelling for the
    // comparison in SetText.
    MakeUpper(short_form);
    if (IsAllBlank(short_form) != short_blank_) {
      short_blank_ = !short_blank_;
      short_changed_ = true;
    }
  }
  text_changed_ = true;
  flash_mode_ = flash_changed_ = false;
}

void CPanelKey::Printf(const char* format, ...) {
  FixedString<kTextLength> text;
  va_list args;
  va_start(args, format);
  text.AppendFormatList(format, args);
  va_end(args);
  SetText(text.view());
}

void CPanelKey::SetFlash(uint8_t value) {
  // An equal value is skipped only while it is showing. After a text, the same value has to be
  // marked again.
  if (kind_ != EKeyKind::kLegend || (flash_mode_ && value == flash_)) return;
  flash_ = value;
  flash_mode_ = flash_changed_ = true;
  text_changed_ = false;
}

void CPanelKey::SetColour(uint8_t code) {
  if (kind_ == EKeyKind::kLegend) StoreColour(code);
}

void CPanelKey::SetLamp(ELamp state) {
  if (HasLamp()) StoreColour(ToUnderlying(state));
}

void CPanelKey::StoreColour(uint8_t colour) {
  if (colour != colour_) colour_changed_ = true;
  colour_ = colour;
}

void CPanelKey::MarkChanged() {
  // Marks just the one of the two that is showing.
  if (HasText()) (flash_mode_ ? flash_changed_ : text_changed_) = true;
  if (kind_ != EKeyKind::kPlain) colour_changed_ = true;
}

const char* CPanelKey::GetText() {
  text_changed_ = false;
  return HasText() ? display_text_.data() : nullptr;
}

uint8_t CPanelKey::GetFlash() {
  flash_changed_ = false;
  return flash_;
}

uint8_t CPanelKey::GetColourIndex() {
  colour_changed_ = false;
  return kind_ == EKeyKind::kLegend ? ColourIndex(colour_) : colour_;
}

// Several codes share an index: 12 and 164 both give 2. A code not in the table, such as 7, gives
// 0.
uint8_t CPanelKey::ColourIndex(uint8_t code) {
  const auto* const found = std::ranges::find(kColours, code, &Colour::code);
  return found != std::end(kColours) ? found->index : 0;
}

}  // namespace zor
