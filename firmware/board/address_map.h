// The board's physical address map.
#pragma once

#include <cstdint>

#include "arch/bus_address.h"
#include "kernel/address_space.h"

namespace zor {

// The processor's dual-port RAM and internal registers.
inline constexpr BusAddress kImmr{0xe8000000};
// Holds that address, and the processor's part number in bits 15 to 8.
inline constexpr uint32_t kImmrRegisterOffset = 0x101a8;

// The parts of the dual-port RAM that belong to the console, as offsets.
inline constexpr uint32_t kSmc1DataOffset = 0x2000;
inline constexpr uint32_t kSmc1ParameterOffset = 0x3800;

// Set by claimAddressSpaces.
extern BusAddress flashWindowBase;
extern uint32_t flashWindowSize;
extern BusAddress fpgaWindow;
extern BusAddress sramWindow;
extern BusAddress rtcWindow;

// The spaces in which drivers claim further segments.
extern space_t memSpace;
extern space_t ioSpace;
extern space_t dpramSpace;

// Moves the internal registers from their reset address to kImmr.
void MoveInternalRegisters();

// Lays out the map, sets the windows above and prints the tree.
void claimAddressSpaces(uint32_t memory_size, uint32_t flash_size);

// Makes a device appear at `base`. `options` is the bank's option register, and `attributes` the
// low bits of its base register.
void SetChipSelect(int bank, BusAddress base, uint32_t options, uint32_t attributes);

}  // namespace zor
