// The steps of the start-up that join the board's drivers to what lies above them.
#pragma once

namespace zor {

// Starts the NV store on the board's two banks. Needs bf_init_flash().
void StartNvStore();

// Loads the FPGA from the stream "fpga", trying three times. Returns whether it runs.
bool StartFpga();

}  // namespace zor
