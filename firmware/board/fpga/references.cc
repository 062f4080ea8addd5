#include "board/fpga/references.h"

#include <algorithm>
#include <array>

#include "board/fpga/registers.h"
#include "board/fpga/timing_planes.h"
#include "board/front_panel/leds.h"
#include "kernel/console.h"
#include "kernel/trace.h"

namespace zor {

Hook<int(int plane)> timing_plane_reference_hook;

namespace {

constexpr unsigned kReferences = 2;  // indexed by FrameReference
constexpr unsigned kInputs = 2;

// Follows the hardware's frame index, and counts on in software once that has stood still for
// three seconds.
class FrameCounter {
 public:
  constexpr FrameCounter(const char* name, uint16_t frames, uint32_t trace_class)
      : name_(name), frames_(frames), trace_class_(trace_class) {}

  void Advance(uint16_t hardware_index) {
    constexpr unsigned kFrozenSeconds = 3;
    if (hardware_index == hardware_) {
      software_ = software_ + 1 < frames_ ? software_ + 1 : 0;
      if (++repeats_ >= kFrozenSeconds * frames_) software_mode_ = true;
    } else {
      hardware_ = software_ = hardware_index;
      repeats_ = 0;
      software_mode_ = false;
    }
  }

  void Align(uint8_t index) {
    if (index == kNoFrameIndex) return;
    software_ = index;
    if (hardware_ != index) {
      tracePrintf(trace_class_, "%s %d != %d [SRC=%s]\n", name_, hardware_, index,
                  software_mode_ ? "SW" : "HW");
    }
  }

  uint16_t current() const { return software_mode_ ? software_ : hardware_; }

 private:
  const char* name_;
  uint16_t frames_;
  uint32_t trace_class_;
  uint16_t hardware_ = 0;
  uint16_t software_ = 0;
  unsigned repeats_ = 0;
  bool software_mode_ = false;
};

constinit FrameCounter ref50("REF50", 25, kTraceFrameSync50);
constinit FrameCounter ref60("REF60", 30, kTraceFrameSync60);

// The reference that a signal can feed.
enum class Kind { kNone, k50Hz, k60Hz };

constexpr Kind KindOf(unsigned reference) { return reference == 0 ? Kind::k50Hz : Kind::k60Hz; }

struct Standard {
  const char* name;
  Kind kind = Kind::kNone;
};

// By standard code. True 60 Hz signals feed the 50 Hz reference; the 60 Hz one is 59.94 Hz.
constexpr std::array<Standard, 32> kStandards = {{
    {"PAL 50Hz Interlaced", Kind::k50Hz},
    {"NTSC 59.94Hz Interlaced", Kind::k60Hz},
    {"HD 1080 23.98Hz Progressive"},
    {"HD 1080 24Hz Progressive"},
    {"HD 1080 50Hz Interlaced", Kind::k50Hz},
    {"HD 1080 59.94Hz Interlaced", Kind::k60Hz},
    {"HD 1080 60Hz Interlaced", Kind::k50Hz},
    {"HD 720 59.94Hz Progressive", Kind::k60Hz},
    {"HD 720 60Hz Progressive", Kind::k50Hz},
    {"HD 1080 47.96Hz Interlaced"},
    {"HD 1080 48Hz Interlaced"},
    {"HD 1080 25Hz Progressive"},
    {"HD 1080 29.97Hz Progressive"},
    {"HD 1080 30Hz Progressive"},
    {"HD 1035 59.94Hz Interlaced"},
    {"HD 1035 60Hz Interlaced"},
    {"HD 720 50Hz Progressive", Kind::k50Hz},
    {"HD 720 24Hz Progressive"},
    {"HD 720 23.98Hz Progressive"},
    {"PAL 48Hz Interlaced"},
    {"PAL 47.95Hz Interlaced"},
    {"Unknown1"},
    {"Unknown2"},
    {"Unknown3"},
    {"Unknown4"},
    {"Unknown5"},
    {"Unknown6"},
    {"Unknown7"},
    {"Unknown8"},
    {"Unknown9"},
    {"Unknown10"},
    {"Unknown11"},
}};

// By the value of FPGA_REF_SOURCE.
constexpr std::array kSourceNames = {"Reference Input 1", "Reference Input 2", "Free Running 50Hz",
                                     "Free Running 60Hz"};
constexpr uint32_t kFirstFreeRunningSource = 2;

struct Input {
  uint32_t code;
  bool locked;  // to a standard of the table
  bool supported;

  Kind kind() const { return locked && supported ? kStandards[code].kind : Kind::kNone; }
};

uint32_t ReadStatus() { return FpgaRead(FPGA_REF_STATUS) & 0xffff; }

Input ReadInput(uint32_t status, unsigned input) {
  const uint32_t lock_bits = 0x5u << input;
  const uint32_t supported_bit = 0x10u << input;
  const uint32_t code = FpgaRead(FPGA_REF_STANDARD, input);
  return {code, (status & lock_bits) == lock_bits && code < kStandards.size(),
          (status & supported_bit) != 0};
}

using InputKinds = std::array<Kind, kInputs>;

constexpr int kPassesBetweenChecks = 25;
int countdown = kPassesBetweenChecks;
bool sources_chosen;
InputKinds chosen_for;
std::array<uint32_t, kReferences> sources;

bool NeededReferenceMissing(const InputKinds& kinds) {
  if (!timing_plane_reference_hook) return false;
  for (int plane = 0; plane < kTimingPlanes; ++plane) {
    const auto reference = static_cast<unsigned>(timing_plane_reference_hook(plane));
    if (reference < kReferences && std::ranges::count(kinds, KindOf(reference)) == 0) return true;
  }
  return false;
}

void ShowOnLeds(const InputKinds& kinds) {
  constexpr std::chrono::milliseconds kBlink{500};
  constexpr Led kUsable[] = {kLedReference1Usable, kLedReference2Usable};
  constexpr Led kMissing[] = {kLedReference1Missing, kLedReference2Missing};
  const bool wanting = NeededReferenceMissing(kinds);
  for (unsigned input = 0; input < kInputs; ++input) {
    if (kinds[input] == Kind::k60Hz) {
      ledBlink(kUsable[input], kBlink, kBlink);
    } else {
      ledSet(kUsable[input], kinds[input] == Kind::k50Hz);
    }
    ledSet(kMissing[input], wanting && kinds[input] == Kind::kNone);
  }
}

// A reference stays with its input for as long as that suits it.
void ChooseSources(const InputKinds& kinds) {
  if (sources_chosen && kinds == chosen_for) return;
  for (unsigned reference = 0; reference < kReferences; ++reference) {
    uint32_t& source = sources[reference];
    const uint32_t preferred = source == 1 ? 1 : 0;
    if (kinds[preferred] == KindOf(reference)) {
      source = preferred;
    } else if (kinds[1 - preferred] == KindOf(reference)) {
      source = 1 - preferred;
    } else {
      source = kFirstFreeRunningSource + reference;
    }
    FpgaWrite(FPGA_REF_SOURCE, reference, source);
  }
  sources_chosen = true;
  chosen_for = kinds;
}

}  // namespace

uint16_t currentRef50() { return ref50.current(); }
uint16_t currentRef60() { return ref60.current(); }

void checkReferences(uint8_t index50, uint8_t index60) {
  ref50.Align(index50);
  ref60.Align(index60);
}

void AdvanceFrameIndex(FrameReference reference) {
  const uint32_t word = FpgaRead(FPGA_REF_FRAME_INDEX, static_cast<uint32_t>(reference));
  (reference == FrameReference::kRef50 ? ref50 : ref60).Advance(word >> 1 & 0x1f);
}

void setFrameSyncMaster(bool on) {
  constexpr uint32_t kMaster = 2;
  FpgaWrite(FPGA_FRAME_SYNC_MASTER, on ? kMaster : 0);
  tracePrintf(kTraceFcRedundancy, "Frame Sync Master = %s\n", on ? "true" : "false");
}

void updateStatusLeds() {
  if (countdown-- > 0) return;
  countdown = kPassesBetweenChecks;

  const uint32_t status = ReadStatus();
  const InputKinds kinds = {ReadInput(status, 0).kind(), ReadInput(status, 1).kind()};
  ShowOnLeds(kinds);
  ChooseSources(kinds);
}

int showReferences() {
  puts("Reference   Standard");
  const uint32_t status = ReadStatus();
  for (unsigned i = 0; i < kInputs; ++i) {
    printf("    %u       ", i + 1);
    const Input input = ReadInput(status, i);
    if (input.locked) {
      printf("%s%-27s\n",
             input.supported ? "" : "Non-Supported Reference: ", kStandards[input.code].name);
    } else {
      printf("No Lock (0x%x,0x%x)\n", status, input.code);
    }
  }
  puts("\n\nTiming Plane   Reference");
  for (unsigned reference = 0; reference < kReferences; ++reference) {
    printf("      %u       ", reference + 1);
    const uint32_t source = FpgaRead(FPGA_REF_SOURCE, reference);
    if (source < kSourceNames.size()) {
      puts(kSourceNames[source]);
    } else {
      printf("Error: 0x%x\n", source);
    }
  }
  return 0;
}

}  // namespace zor
