/*
 * Routes the processor's configuration and BAR accesses to the plugged PCI functions. The firmware
 * puts an address in the internal space and then uses the data register, which reaches a function
 * through Addressed(). A configuration write that finds one ends in Decode(), which rebuilds the
 * I/O and memory windows from the BARs that are enabled. Accesses to these windows go on to
 * BarRead() and BarWrite(), with their bytes swapped on the way.
 */
#include "sim/board/pci_host.h"

#include <algorithm>
#include <vector>

#include "base/byte_order.h"

namespace zor::sim {
namespace {

constexpr uint32_t kGeneralControl = 0x10880;
constexpr uint32_t kBusOutOfReset = 0x1;
constexpr uint32_t kConfigAddress = 0x10900;
constexpr uint32_t kConfigData = 0x10904;
constexpr uint32_t kConfigEnable = 0x80000000;
constexpr uint32_t kBusAndFunctionBits = 0x00ff0700;
constexpr uint32_t kNobody = 0xffffffff;

constexpr uint32_t kIoWindow = 0xe8100000;  // Leads to I/O address 0.

// What the boot loader leaves in the bridge.
constexpr struct {
  uint32_t offset;
  uint32_t value;
  bool little_endian = true;
} kBootSettings[] = {
    {0x10808, kIoWindow >> 12},
    {0x10810, 0xc00fff00},  // Outbound 0: 1 MB of I/O.
    {0x10818, 0x02000},
    {0x10820, 0x02000},
    {0x10828, 0x800fe000},  // Outbound 1: the 32 MB above the RAM, one to one.
    {0x108f8, 0xa00fe000},  // Inbound 0: the RAM.
    {0x101ac, kIoWindow | 1, false},
    {0x101c4, 0xfff00000, false},
    {0x101b0, 0x02000001, false},
    {0x101c8, 0xfe000000, false},
};

// Configuration space, in words.
constexpr size_t kId = 0;
constexpr size_t kCommand = 1;
constexpr size_t kClass = 2;
constexpr size_t kFirstBar = 4;
constexpr size_t kFirstVendorWord = 16;
constexpr uint32_t kIoEnable = 0x1;
constexpr uint32_t kMemoryEnable = 0x2;
constexpr uint32_t kMasterEnable = 0x4;
// The command bits that a write can set; the others stay 0.
constexpr uint32_t kCommandBits = 0x147;

// Reverses the low `size` bytes, 1 to 4 of them: 0x1234 with size 2 becomes 0x34120000 and,
// shifted down by 16, 0x3412.
uint32_t Swap(uint32_t value, unsigned size) { return ByteSwap32(value) >> (32 - 8 * size); }

class OwnFunction : public PciFunction {
 public:
  OwnFunction() : PciFunction(0x18c01057, 0x060000, {}) {}
  uint32_t BarRead(size_t, uint32_t, unsigned) override { return kNobody; }
  void BarWrite(size_t, uint32_t, unsigned, uint32_t) override {}
};

}  // namespace

// Leaves the command register at 0, so no BAR decodes until the firmware enables it again.
void PciFunction::ResetConfig() {
  config_ = {};
  config_[kId] = id_;
  config_[kClass] = class_code_ << 8;
  for (size_t i = 0; i < kBarCount; ++i) config_[kFirstBar + i] = bars_[i].io ? 1 : 0;
}

// The ID, the class and the words between the last BAR and kFirstVendorWord ignore writes. For
// words before the BARs the subtraction wraps round to a huge number, so one comparison checks
// both ends.
void PciFunction::ConfigWrite(uint32_t reg, uint32_t value) {
  const size_t word = reg / 4;
  if (word == kCommand) {
    config_[word] = value & kCommandBits;
  } else if (word - kFirstBar < kBarCount) {
    const Bar& bar = bars_[word - kFirstBar];
    // Address bits below the size stay 0, which lets the firmware measure a BAR: 0xffffffff
    // written to an I/O BAR of 0x100 bytes reads back as 0xffffff01. The size must be a power of
    // two; a size of 0 gives a mask of 0, so a BAR that is not implemented keeps no address.
    config_[word] = (value & ~(bar.size - 1)) | (bar.io ? 1 : 0);
  } else if (word >= kFirstVendorWord) {
    config_[word] = value;
  }
}

std::optional<uint32_t> PciFunction::BarBase(size_t number) const {
  const Bar& bar = bars_[number];
  if (bar.size == 0 || !(config_[kCommand] & (bar.io ? kIoEnable : kMemoryEnable))) {
    return std::nullopt;
  }
  return config_[kFirstBar + number] & ~(bar.size - 1);
}

bool PciFunction::is_bus_master() const { return (config_[kCommand] & kMasterEnable) != 0; }

// The BARs of one kind that decode, as one range of the processor's bus.
class PciHost::Window : public BusTarget {
 public:
  Window(Bus& bus, uint32_t origin) : bus_(bus), origin_(origin) {}

  void Clear() {
    ranges_.clear();
    bus_.Unmap(*this);
  }

  // One mapping spans the lowest base to the highest end, so it is redone with every BAR added.
  // BARs of 0x100 bytes at 0x1000 and 0x3000 map 0x1000 to 0x3100; a read at 0x2000, in the gap,
  // gives kNobody.
  void Add(PciFunction& function, size_t bar, uint32_t base) {
    const uint32_t size = function.bar(bar).size;
    first_ = ranges_.empty() ? base : std::min(first_, base);
    end_ = ranges_.empty() ? base + size : std::max(end_, base + size);
    ranges_.push_back({base, size, &function, bar});
    bus_.Unmap(*this);
    bus_.Map(origin_ + first_, end_ - first_, *this);
  }

  uint32_t Read(uint32_t offset, unsigned size) override {
    const Range* range = Find(first_ + offset);
    if (range == nullptr) return kNobody;
    return Swap(range->function->BarRead(range->bar, first_ + offset - range->base, size), size);
  }

  void Write(uint32_t offset, unsigned size, uint32_t value) override {
    if (const Range* range = Find(first_ + offset)) {
      range->function->BarWrite(range->bar, first_ + offset - range->base, size, Swap(value, size));
    }
  }

 private:
  struct Range {
    uint32_t base;
    uint32_t size;
    PciFunction* function;
    size_t bar;
  };

  const Range* Find(uint32_t address) const {
    for (const Range& range : ranges_) {
      // Unsigned, so an address below the base wraps round and fails the test too.
      if (address - range.base < range.size) return &range;
    }
    return nullptr;
  }

  Bus& bus_;
  const uint32_t origin_;
  std::vector<Range> ranges_;
  uint32_t first_ = 0;
  uint32_t end_ = 0;
};

PciHost::PciHost(Controller& controller)
    : controller_(controller),
      own_function_(std::make_unique<OwnFunction>()),
      io_(std::make_unique<Window>(controller.bus(), kIoWindow)),
      memory_(std::make_unique<Window>(controller.bus(), 0)) {
  Plug(0, *own_function_);
  controller_.internal().Map(kConfigData, 4, *this);
}

// Defaulted here because the unique_ptrs need the complete Window to delete it.
PciHost::~PciHost() = default;

void PciHost::Reset() {
  for (const auto& [offset, value, little_endian] : kBootSettings) {
    controller_.internal().Poke(offset, 4, little_endian ? ByteSwap32(value) : value);
  }
  for (const auto& [device, function] : slots_) function->ResetConfig();
  Decode();
}

uint32_t PciHost::ConfigAddress() const {
  return ByteSwap32(controller_.internal().Peek(kConfigAddress, 4));
}

PciFunction* PciHost::Addressed() const {
  // For example, 0x80005810 is enabled and selects device 11 on bus 0, function 0, with register
  // 0x10, the first BAR.
  const uint32_t address = ConfigAddress();
  const uint32_t device = address >> 11 & 0x1f;
  const bool running = ByteSwap32(controller_.internal().Peek(kGeneralControl, 4)) & kBusOutOfReset;
  const auto slot = slots_.find(device);
  if (!(address & kConfigEnable) || (address & kBusAndFunctionBits) || slot == slots_.end()) {
    return nullptr;
  }
  // While the bus is held in reset, only the bridge itself, device 0, answers.
  return running || device == 0 ? slot->second : nullptr;
}

uint32_t PciHost::Read(uint32_t, unsigned) {
  const PciFunction* function = Addressed();
  return function ? ByteSwap32(function->ConfigRead(ConfigAddress() & 0xfc)) : kNobody;
}

void PciHost::Write(uint32_t, unsigned, uint32_t value) {
  PciFunction* function = Addressed();
  if (function == nullptr) return;
  function->ConfigWrite(ConfigAddress() & 0xfc, ByteSwap32(value));
  Decode();
}

// Starts afresh, since a configuration write may have moved a BAR or switched its decoding on or
// off.
void PciHost::Decode() {
  io_->Clear();
  memory_->Clear();
  for (const auto& [device, function] : slots_) {
    for (size_t bar = 0; bar < PciFunction::kBarCount; ++bar) {
      if (const std::optional<uint32_t> base = function->BarBase(bar)) {
        (function->bar(bar).io ? io_ : memory_)->Add(*function, bar, *base);
      }
    }
  }
}

}  // namespace zor::sim
