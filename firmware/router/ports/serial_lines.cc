#include "router/ports/serial_lines.h"

#include <array>

#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "board/fpga/registers.h"
#include "board/pins.h"
#include "board/serial/channels.h"
#include "kernel/console.h"
#include "kernel/critical_section.h"
#include "kernel/trace.h"
#include "storage/nv_store.h"

namespace zor {
namespace {

constexpr SerialPortSettings kDefaultSettings{
    .line = {.baud = 9600, .data_bits = 8, .parity = Parity::kNone, .stop_bits = 1, .flow = 0},
    .rs422 = false};

// Six big-endian words, in the order of SerialPortSettings.
constexpr size_t kRecordSize = 24;

// Values of FPGA_IN_CONTROL.
constexpr uint32_t kDriversInControl = 63;
constexpr uint32_t kDriversInStandby = 20;

// Port C has a pin for each of S1 to S4, high for RS-422. In a mask of ports, S1 is bit 0.
constexpr int kFirstDriverPinBit = 6;
constexpr uint32_t kAllPorts = 0xf;
constexpr uint32_t kSerialEnablePin = 0x20;  // Port D.

// A change of control comes from the interrupt thread, which should not wait behind a thread of
// low priority. So these are guarded by a critical section, not by a mutex.
bool serInControl = false;
uint32_t rs232_ports = 0;

bool HasLineSettings(PortId port) { return port >= kPortS1 && port <= kPortS4; }
uint32_t MaskOf(PortId port) { return 1u << (port - kPortS1); }
NvId RecordOf(PortId port) { return static_cast<NvId>(kNvSerialPort1 + port - kPortS1); }

void DriveLines(uint32_t rs232, uint32_t rs422) {
  FpgaWrite(FPGA_SERIAL_STD, rs232);
  PinsModify(PinPort::kC, PinRegister::kData, kAllPorts << kFirstDriverPinBit,
             rs422 << kFirstDriverPinBit);
}

void DriveLineStandards() { DriveLines(rs232_ports, kAllPorts & ~rs232_ports); }

void serHwPortInit(PortId port) {
  if (!HasLineSettings(port)) {
    OpenSerialChannel(port);
    return;
  }
  PinsMakeOutput(PinPort::kC, MaskOf(port) << kFirstDriverPinBit);
  const SerialPortSettings settings = LoadSerialPortSettings(port);
  printf("Port %d = %s\n", port, settings.rs422 ? "422" : "232");
  serSetPortStandard(port, !settings.rs422);
  OpenSerialChannel(port, settings.line);
}

}  // namespace

SerialPortSettings LoadSerialPortSettings(PortId port) {
  std::array<uint8_t, kRecordSize> record;
  if (!HasLineSettings(port) || nvReadSize(record, RecordOf(port)) != std::ssize(record)) {
    return kDefaultSettings;
  }
  ByteReader in(record);
  const auto word = [&] { return static_cast<int>(in.Be32()); };
  return {.line = {.baud = word(),
                   .data_bits = word(),
                   .parity = static_cast<Parity>(word()),
                   .stop_bits = word(),
                   .flow = word()},
          .rs422 = word() != 0};
}

bool SaveSerialPortSettings(PortId port, const SerialPortSettings& settings) {
  std::array<uint8_t, kRecordSize> record;
  ByteWriter out(record);
  const LineSettings& line = settings.line;
  for (const int word : {line.baud, line.data_bits, static_cast<int>(line.parity), line.stop_bits,
                         line.flow, int{settings.rs422}}) {
    out.Be32(word);
  }
  return HasLineSettings(port) && nvWrite(record, RecordOf(port)) == 0;
}

void serHwInitAll() {
  for (PortId port = kPortS1; port <= kPortS4; ++port) serHwPortInit(port);
  PinsMakeOutput(PinPort::kD, kSerialEnablePin);
  PinsWrite(PinPort::kD, kSerialEnablePin, true);
  for (PortId port = kPortS5; port <= kLastSerialPort; ++port) serHwPortInit(port);
}

void serSetInControl(bool in_control) {
  tracePrintf(kTraceFcRedundancy, "%s", in_control ? "Now In Control\n" : "Now NOT In Control\n");
  const CriticalSection guard;
  serInControl = in_control;
  FpgaWrite(FPGA_IN_CONTROL, in_control ? kDriversInControl : kDriversInStandby);
  if (in_control) {
    DriveLineStandards();
  } else {
    DriveLines(0, 0);
  }
}

void serSetPortStandard(PortId port, bool rs232) {
  if (!HasLineSettings(port)) return;
  const CriticalSection guard;
  rs232_ports = rs232 ? rs232_ports | MaskOf(port) : rs232_ports & ~MaskOf(port);
  if (serInControl) DriveLineStandards();
}

}  // namespace zor
