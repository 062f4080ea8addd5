// Making card images with dosfstools and mtools. The same request gives the same bytes. Images are
// sparse files. Failures throw Error.
#pragma once

#include <cstdint>
#include <filesystem>

#include "sim/host/card_files.h"

namespace zor::sim {

void MakeBlankImage(const std::filesystem::path& image, uint32_t sectors);

// One FAT volume without a partition table; mkfs.fat chooses the type by the size. Asking for the
// same card again copies it and runs no tool.
void MakeFatImage(const std::filesystem::path& image, uint32_t sectors, const CardFiles& files);

}  // namespace zor::sim
