// The one way out for the router's faults. The application points these hooks at
// its traps and alarms at start-up; until then a fault goes unreported.
#pragma once

#include "base/hook.h"

namespace zor {

struct RouterFaultHooks {
  // A card of this controller's frame arrived or departed. Slots count from 1.
  Hook<void(int slot, bool present)> card_presence;  // snmpSetCardFault
  // The standard of an input on card 0-31 has changed and settled; a 10 s pulse.
  Hook<void(int card, bool raised)> input_card_fault;  // snmpSetInputCardFault
  // A redundancy mode was written; a 10 s pulse.
  Hook<void(bool raised)> redundant_xpt_fault;  // snmpSetRedundantXptFault
  // Some output runs on its redundant path, or none does any more.
  Hook<void(bool active)> redundant_xpt_alarm;  // The alarm "Redundant XPT used".
};

extern RouterFaultHooks router_faults;

}  // namespace zor
