#include <gtest/gtest.h>

#include <iostream>

#include "board/board_info.h"
#include "kernel/memory.h"
#include "kernel/thread.h"
#include "tests/support/kernel_rig.h"

namespace zor::test {
namespace {

// The linker keeps this much free above the board image. The page allocator hands out the same
// nominal sizes on the host, and every thread and pool exists once the system controller runs.
TEST(MemoryBudget, StacksAndPoolsFitWhatTheImageLeaves) {
  KernelRig rig(Firmware::kWhole);
  ASSERT_TRUE(rig.console().WaitFor("Starting ZOR-SC"));
  rig.RunFor(5s);
  rig.Run([] {
    uint32_t stacks = 0;
    for (const kthread_t& thread : kthread_all()) stacks += thread.stack_bytes;
    const uint32_t used = memorySize - cpu_image_end().value() - pmem_available();
    std::cout << "Taken at run time: " << used << " bytes, of which " << stacks
              << " are the stacks of " << kthread_all().GetCount() << " threads\n";
    EXPECT_LE(used, ZOR_RUN_TIME_BUDGET);
  });
}

}  // namespace
}  // namespace zor::test
