/*
 * Makes the jumper and button pins of port C inputs and reads them inverted, so that callers see
 * true for a low pin.
 */
#include "board/inputs.h"

#include <initializer_list>

#include "base/numbers.h"
#include "board/pins.h"

namespace zor {

void initBoardPins() {
  using enum BoardInput;
  for (const BoardInput input :
       {kClearConfigJumper, kShowFrameText, kShowIpAddresses, kTakeControl, kResetRequest}) {
    PinsMakeInput(PinPort::kC, ToUnderlying(input));
  }
}

bool boardInputActive(BoardInput input) { return !PinIsHigh(PinPort::kC, ToUnderlying(input)); }

}  // namespace zor
