// The takes that a panel's eight joystick or general-purpose inputs make. A direct input takes
// when it closes. A momentary one takes while it is closed, and the last one to open gives the
// destination back. Locks, Enable keys and protect flags of the panel do not apply.
#pragma once

#include <array>
#include <cstdint>

#include "base/fixed_vector.h"
#include "syscon/config/panel_config.h"
#include "syscon/types.h"

namespace zor {

class CHostedPanel;

class CJoystickTable {
 public:
  // Forgets every mapping. Until the first call, inputs are ignored.
  void Clear(CHostedPanel* panel);
  // Maps input `index`. `levels` is a mask, and one above 7 never takes.
  void Add(int index, EJoystickMode mode, TSrcDest source, TSrcDest dest, TLevel levels);

  // Bit n of `word` is input n.
  void OnChange(uint8_t word);

 private:
  // The momentary inputs with one destination and level mask.
  struct Group {
    TSrcDest dest;
    TLevel levels;
    TLevelSources remembered;
    bool released;
    uint32_t release_time;
    FixedVector<uint8_t, kJoystickInputs> active;  // In the order in which they closed.
  };

  struct Input {
    EJoystickMode mode;
    TCrosspoint crosspoint;
  };

  Group* FindGroup(const TCrosspoint& crosspoint);
  void OnInput(uint8_t index, bool active);
  void Press(Group& group, uint8_t index);
  void Release(Group& group, uint8_t index);
  void Restore(Group& group);
  void Take(const TCrosspoint& crosspoint);

  std::array<Input, kJoystickInputs> inputs_{};
  FixedVector<Group, kJoystickInputs> groups_;
  uint8_t last_word_ = 0;
  CHostedPanel* panel_ = nullptr;
};

}  // namespace zor
