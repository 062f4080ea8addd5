// The early steps of the start-up, for KernelRig bodies that need flash, settings or the FPGA.
#pragma once

#include <gtest/gtest.h>

#include "app/board_start.h"
#include "board/address_map.h"
#include "board/flash/flash.h"
#include "storage/boot_flash.h"

namespace zor::test {

inline void StartFlash() {
  flash_init(flashWindowBase);
  bf_init_flash();
}

inline void StartFlashAndFpga() {
  StartFlash();
  ASSERT_TRUE(StartFpga());
}

}  // namespace zor::test
