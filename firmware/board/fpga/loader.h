// Loads the FPGA's design, which it does not keep without power, from a run-length coded file.
#pragma once

#include <cstdint>
#include <span>

namespace zor {

// Where the bit stream comes from; the start-up supplies the stream layer.
class BitStreamSource {
 public:
  virtual bool Open(const char* name) = 0;
  // Returns the bytes read; 0 or less ends the data.
  virtual int Read(uint32_t offset, std::span<uint8_t> buffer) = 0;
  virtual void Close() = 0;

 protected:
  ~BitStreamSource() = default;
};

enum FpgaLoadResult : int {
  kFpgaLoaded = 0,
  kFpgaNotResponding = -1,  // the configuration pins are in the wrong state
  kFpgaNoBitStream = -2,
  kFpgaNotDone = -4,
  kFpgaNotRunning = -5,  // the ready word never appeared
};

// Makes one attempt, printing why it failed if it does. Leaves the FPGA's interrupts masked.
FpgaLoadResult loadFpga(const char* name, BitStreamSource& source);

}  // namespace zor
