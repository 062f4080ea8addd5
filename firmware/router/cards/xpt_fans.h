// The one fan setting of all crosspoint cards, kept in NV records.
#pragma once

#include "router/cards/card_owner.h"

namespace zor {

class CardSet;

class XptFans {
 public:
  // Reads the records; a missing one gets its default, which is written back.
  static XptFanSettings ReadXptFanPresets();
  void LoadXptFanPresets() { settings_ = ReadXptFanPresets(); }
  // This and SetXptFanControl return whether the NV store took the records.
  static bool SaveXptFanPresets(const XptFanSettings& settings);

  // Stores a new setting. The cards get it at the next ApplyXptFanControl.
  bool SetXptFanControl(const XptFanSettings& settings);
  const XptFanSettings& GetXptFanControl() const { return settings_; }
  void ApplyXptFanControl(CardSet& cards);

  void ShowFanMode() const;

 private:
  XptFanSettings settings_{};
  bool pending_ = false;
};

}  // namespace zor
