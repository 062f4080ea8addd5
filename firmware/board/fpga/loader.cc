#include "board/fpga/loader.h"

#include <array>

#include "board/address_map.h"
#include "board/fpga/registers.h"
#include "board/fpga/run_decoder.h"
#include "board/pins.h"
#include "kernel/console.h"
#include "kernel/timer.h"

namespace zor {

BusAddress fpgaBase;

namespace {

constexpr PinPort kPins = PinPort::kC;
constexpr uint32_t kProgramPin = 0x80000;
constexpr uint32_t kInitPin = 0x20000;
constexpr uint32_t kDonePin = 0x4;

constexpr auto kPinSettleTime = 10ms;
constexpr auto kStartUpTime = 100ms;
constexpr int kReadyPolls = 1000;  // a millisecond apart

// The configuration port needs the timing of a user-programmed machine (UPM A); the registers of
// the running design take that of an ordinary chip select.
constexpr int kChipSelect = 4;
constexpr BusAddress kChipSelectBase = kImmr + 0x10120;
constexpr uint32_t kConfigurationOptions = 0xff000104;
constexpr uint32_t kValidUpmPort = 0x1881;
constexpr uint32_t kRegisterOptions = 0xff000434;
constexpr uint32_t kValidWordPort = 0x1801;

constexpr BusAddress kUpmMode = kImmr + 0x10170;
constexpr BusAddress kUpmData = kImmr + 0x10188;
constexpr uint32_t kUpmRun = 0x0002aa80;
constexpr uint32_t kUpmWritePattern = 0x1002aa80;

constexpr std::array<uint32_t, 64> kUpmPattern = [] {
  std::array<uint32_t, 64> words;
  words.fill(0x00000001);
  // Single read, single write, exception.
  words[0] = 0x0f000000, words[1] = 0x0f000107;
  words[24] = 0x0f000300, words[25] = 0x0f000000, words[26] = 0x00000100, words[27] = 0x00000007;
  words[60] = words[61] = words[62] = 0x0f000000, words[63] = 0xff000003;
  return words;
}();

void SelectConfigurationPort() {
  SetChipSelect(kChipSelect, fpgaBase, kConfigurationOptions, kValidUpmPort);
  bus_write32(kUpmMode, kUpmWritePattern);
  for (const uint32_t word : kUpmPattern) {
    bus_write32(kUpmData, word);
    bus_write8(fpgaBase + 8, 0);  // any access to the bank stores the word
  }
  bus_write32(kUpmMode, kUpmRun);
}

void SelectRegisters() {
  bus_write32(kChipSelectBase, 0);
  SetChipSelect(kChipSelect, fpgaBase, kRegisterOptions, kValidWordPort);
}

// Clears the FPGA with a pulse on PROGRAM. Returns what is wrong, or null if it awaits data.
const char* ClearDesign() {
  PinsMakeInput(kPins, kInitPin | kDonePin);
  PinsMakeOutput(kPins, kProgramPin);
  PinsWrite(kPins, kProgramPin, false);
  kthread_sleep_for(kPinSettleTime);
  if (PinIsHigh(kPins, kInitPin)) return "FPGA init pin is hi, FPGA not responding to program";

  PinsWrite(kPins, kProgramPin, true);
  kthread_sleep_for(kPinSettleTime);
  if (!PinIsHigh(kPins, kInitPin)) return "FPGA init pin is low, FPGA not ready";
  if (PinIsHigh(kPins, kDonePin)) return "FPGA done pin is hi, FPGA not responding to program";
  return nullptr;
}

// Returns the number of bytes given to the FPGA.
unsigned SendDesign(BitStreamSource& source) {
  std::array<uint8_t, 1024> block;
  RunDecoder decoder;
  unsigned sent = 0;
  for (uint32_t offset = 0;;) {
    const int size = source.Read(offset, block);
    if (size <= 0) return sent;
    offset += size;
    for (const uint8_t byte : std::span(block).first(size)) {
      const RunDecoder::Run run = decoder.Feed(byte);
      for (unsigned i = 0; i < run.count; ++i) bus_write32(fpgaBase, uint32_t{run.byte} << 24);
      sent += run.count;
      if (!PinIsHigh(kPins, kInitPin)) {
        puts("FPGA init pin is low, FPGA programming failed");
        return sent;
      }
    }
  }
}

bool WaitUntilReady() {
  for (int poll = 0; poll < kReadyPolls; ++poll) {
    if (FpgaRead(FPGA_READY) == kFpgaReadyWord) return true;
    kthread_sleep_ms(1);
  }
  return false;
}

}  // namespace

FpgaLoadResult loadFpga(const char* name, BitStreamSource& source) {
  printf("loading FPGA %s\n", name);
  fpgaBase = fpgaWindow;
  SelectConfigurationPort();
  if (const char* complaint = ClearDesign()) {
    puts(complaint);
    return kFpgaNotResponding;
  }

  if (!source.Open(name)) {
    printf("unable to locate %s in the image file\n", name);
    return kFpgaNoBitStream;
  }
  const unsigned sent = SendDesign(source);
  source.Close();
  printf("\nloaded %u bytes\n", sent);
  kthread_sleep_for(kStartUpTime);
  if (!PinIsHigh(kPins, kDonePin)) {
    puts("FPGA done pin is low, FPGA programming failed");
    return kFpgaNotDone;
  }

  SelectRegisters();
  if (!WaitUntilReady()) {
    puts("Xilinx ready reg incorrect");
    return kFpgaNotRunning;
  }
  FpgaWrite(FPGA_INTERRUPT_ENABLE, 0);
  FpgaWrite(FPGA_CONTROL, 1);
  return kFpgaLoaded;
}

}  // namespace zor
