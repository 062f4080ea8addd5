// "FC CONTROL": arbitration over the FPGA's handshake lines between the two controllers. This
// product decides over the network instead (hw_control.h); never run both.
#pragma once

#include <chrono>

namespace zor {

enum class ControlUrgency { kBootUp, kNormal, kForce, kNow };

// Makes one step: serves a request, or else watches for both or neither being in control, for the
// other's request and for the cards coming and going. May sleep for 200 ms.
void FcControlTask();

// Asks the next step to give up control; kNow gives it up at once.
void HandleControlRequest(ControlUrgency urgency);

// Gives up control. Without `force`, only if the other controller can take it.
void FcReleaseControl(bool force);

// Refuses this controller's own requests for control for at least `time`.
void BlockLocalTakeControl(std::chrono::milliseconds time);

}  // namespace zor
