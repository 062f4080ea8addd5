#include "app/redundancy/control_status.h"

#include <cstdint>

#include "board/fpga/registers.h"

namespace zor {
namespace {

// FPGA_CONTROL_STATUS
constexpr uint8_t kOtherInControl = 0x01;
constexpr uint8_t kOtherRequestsControl = 0x02;
constexpr uint8_t kOtherUnusable = 0x04;
constexpr uint8_t kOtherPresent = 0x08;
constexpr uint8_t kReadingFailed = 0x20;
constexpr uint8_t kReadingDone = 0x40;

// FPGA_CARD_STATUS
constexpr uint8_t kCardReachable = 0x20;

// An FPGA that never finishes a reading must not hang the caller.
constexpr int kMaxPolls = 10000;

uint8_t control_status = 0;
uint8_t card_status = 0;

uint8_t ReadControlStatus() {
  for (int poll = 0; poll < kMaxPolls; ++poll) {
    const auto status = static_cast<uint8_t>(FpgaRead(FPGA_CONTROL_STATUS));
    if ((status & (kReadingDone | kReadingFailed)) != 0) return status;
  }
  return kReadingFailed;
}

}  // namespace

void LatchControlStatus() {
  card_status = static_cast<uint8_t>(FpgaRead(FPGA_CARD_STATUS));
  control_status = ReadControlStatus();
}

bool CardAvailable() { return (card_status & kCardReachable) != 0; }

bool IsOtherControllerAvailable() {
  return (control_status & (kReadingFailed | kOtherUnusable | kOtherPresent)) == kOtherPresent;
}

bool IsOtherInControl() {
  return IsOtherControllerAvailable() && (control_status & kOtherInControl) != 0;
}

bool IsOtherRequestingControl() {
  return IsOtherControllerAvailable() && (control_status & kOtherRequestsControl) != 0;
}

bool IsOtherOutOfControl() { return (control_status & (kReadingFailed | kOtherInControl)) == 0; }

}  // namespace zor
