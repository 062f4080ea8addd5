// A board whose card, network and serial lines work, but on which neither the router nor the
// system controller runs, so that a test can build a system controller of its own.
#pragma once

#include <string>

#include "base/assert.h"
#include "board/run_state.h"
#include "kernel/timer.h"
#include "router/ports/serial_lines.h"
#include "storage/filesys.h"
#include "tests/support/kernel_rig.h"

namespace zor::test {

class IdleBoard : public KernelRig {
 public:
  IdleBoard() : KernelRig(Firmware::kWhole, UpgradeMode()) {
    Run([] {
      FileSysStat status;
      while (!isInitDone() || FileSysHandler::stat("[cflash]/system00.zeld", status) != 0) {
        kthread_sleep_ms(50);
      }
      serHwInitAll();
      serSetInControl(true);
    });
  }

  // From a kernel thread.
  static void WriteFile(const std::string& name, std::string_view text) {
    FileSysFile file;
    ZOR_ASSERT(file.create("[cflash]/" + name) == 0);
    ZOR_ASSERT(file.write(text.data(), 1, text.size()) == text.size());
  }

 private:
  static sim::RackOptions UpgradeMode() {
    sim::RackOptions options = OneController();
    options.arguments = {"upgrade"};
    return options;
  }
};

}  // namespace zor::test
