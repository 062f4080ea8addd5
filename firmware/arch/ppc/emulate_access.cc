// The integer loads and stores, carried out on an exception frame.

#include <array>

#include "arch/ppc/port.h"
#include "arch/upcalls.h"

namespace zor::ppc {
namespace {

struct Access {
  const char* mnemonic;
  uint8_t size;
  bool store;
  bool sign_extends;
};

// In the order of their codes. Each is followed by its form that updates the base register.
constexpr std::array<Access, 7> kAccesses = {{
    {"lwz", 4, false, false},
    {"lbz", 1, false, false},
    {"stw", 4, true, false},
    {"stb", 1, true, false},
    {"lhz", 2, false, false},
    {"lha", 2, false, true},
    {"sth", 2, true, false},
}};

constexpr uint32_t kFirstOpcode = 32;
constexpr uint32_t kIndexedOpcode = 31;
constexpr uint32_t kIndexedLowBits = 23;  // Of the extended opcode; its upper bits are the code.

uint32_t Load(const Access& access, BusAddress address) {
  if (access.size == 4) return bus_read32(address);
  if (access.size == 1) return bus_read8(address);
  const uint16_t half = bus_read16(address);
  return access.sign_extends ? static_cast<uint32_t>(static_cast<int16_t>(half)) : half;
}

void Store(const Access& access, BusAddress address, uint32_t value) {
  if (access.size == 4) bus_write32(address, value);
  if (access.size == 2) bus_write16(address, static_cast<uint16_t>(value));
  if (access.size == 1) bus_write8(address, static_cast<uint8_t>(value));
}

}  // namespace

bool EmulateAccess(ExceptionFrame& frame) {
  const uint32_t instruction = *At<uint32_t>(frame.srr0);
  const uint32_t opcode = instruction >> 26;
  const uint32_t data = instruction >> 21 & 31;
  const uint32_t base = instruction >> 16 & 31;
  const uint32_t index = instruction >> 11 & 31;
  const auto displacement = static_cast<int16_t>(instruction);

  const bool indexed = opcode == kIndexedOpcode && (instruction >> 1 & 31) == kIndexedLowBits;
  const uint32_t code = indexed ? instruction >> 6 & 31 : opcode - kFirstOpcode;
  if (code / 2 >= kAccesses.size()) return false;
  const Access& access = kAccesses[code / 2];
  const bool updates = code % 2 != 0;
  // The exception's own frame lies just below the stack pointer, which therefore cannot change.
  if ((updates && base == 1) || (!access.store && data == 1)) return false;

  frame.r[1] = AddressOf(&frame) + FRAME_SIZE + LINK_FRAME_SIZE;
  kprintf("%s%s%s %%r%u", access.mnemonic, updates ? "u" : "", indexed ? "x" : "", data);
  if (access.store) kprintf("=%08x", frame.r[data]);
  if (indexed) {
    kprintf(",%%r%u=%08x,%%r%u=%08x\n", base, frame.r[base], index, frame.r[index]);
  } else {
    kprintf(",%d(%%r%u=%08x)\n", displacement, base, frame.r[base]);
  }

  const BusAddress address((base == 0 ? 0 : frame.r[base]) +
                           (indexed ? frame.r[index] : static_cast<uint32_t>(displacement)));
  if (access.store) {
    Store(access, address, frame.r[data]);
  } else {
    frame.r[data] = Load(access, address);
  }
  if (updates) frame.r[base] = address.value();
  frame.srr0 += 4;
  return true;
}

}  // namespace zor::ppc
