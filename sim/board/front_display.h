// The four-character dot-matrix display, fed bit by bit from three port pins.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "board/front_panel/font.h"
#include "sim/board/controller.h"

namespace zor::sim {

class FrontDisplay : public Device {
 public:
  explicit FrontDisplay(Controller& controller);

  // The four characters as someone would read them off the dots; '#' for one that is no glyph.
  std::string text() const;
  // `listener` gets text() whenever the last character has been drawn.
  void OnRedraw(std::function<void(const std::string&)> listener) {
    listener_ = std::move(listener);
  }

  void Reset() override { dots_ = {}; }
  void PowerOff() override { dots_ = {}; }
  void Describe(std::vector<std::string>& lines) const override {
    lines.push_back("display: \"" + text() + "\"");
  }

 private:
  void PinsChanged(uint32_t levels, uint32_t changed);
  void TakeByte(uint8_t byte);

  std::array<Glyph, 4> dots_{};  // from the left
  size_t character_ = 0;
  uint8_t shift_ = 0;
  int bits_ = 0;
  std::function<void(const std::string&)> listener_;
};

}  // namespace zor::sim
