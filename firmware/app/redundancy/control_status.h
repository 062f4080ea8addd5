// What the FPGA's handshake lines say of the other controller and the cards. Only the state machine
// in fc_control.h latches them, so in this product every answer is that of an all-zero reading.
#pragma once

namespace zor {

// Takes a new reading, to which the functions below refer.
void LatchControlStatus();

bool CardAvailable();
bool IsOtherControllerAvailable();
bool IsOtherInControl();
bool IsOtherRequestingControl();
// Also true of a controller that is not there.
bool IsOtherOutOfControl();

}  // namespace zor
