// The "DORN" thread: starts the router model, then polls the cards while this
// controller is in control and listens to the other one while it is not.
#pragma once

namespace zor {

// Prepares the card links and the router locks, and starts the thread.
void dornInit();

[[noreturn]] void dornTask();

}  // namespace zor
