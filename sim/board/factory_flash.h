// What the factory puts into a controller's flash: an image directory with the FPGA's bit stream,
// and the first NV records.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sim/board/controller.h"
#include "sim/board/flash_chips.h"

namespace zor::sim {

struct FlashFile {
  std::string name;
  std::vector<uint8_t> data;
};

struct NvRecord {
  uint16_t id;
  std::vector<uint8_t> data;
};

// The settings of a new controller.
std::vector<NvRecord> FactoryNvRecords(Position position);

// A made-up design for the FPGA, and the run-length coding in which its file holds it.
std::vector<uint8_t> FactoryFpgaDesign();
std::vector<uint8_t> EncodeRuns(ByteSpan data);

// An image directory with its files, whose header gives the board's MAC address.
std::vector<uint8_t> MakeImageDirectory(const std::vector<FlashFile>& files, ByteSpan mac = {});

// Erases an NV bank and makes it the active one, holding `records`.
void WriteNvBank(std::span<uint8_t> bank, const std::vector<NvRecord>& records);

void WriteFactoryFlash(std::span<uint8_t> flash, const FlashPart& part,
                       const Controller& controller);

}  // namespace zor::sim
