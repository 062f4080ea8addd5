#include "app/main_loop.h"

#include "app/network_start.h"
#include "app/sc_startup.h"
#include "board/inputs.h"
#include "kernel/periodic.h"
#include "kernel/timer.h"

namespace zor {
namespace {

constexpr std::chrono::milliseconds kPause = 5ms;

class MainLoop {
 public:
  explicit MainLoop([[maybe_unused]] uint32_t now) {}

  void Pass([[maybe_unused]] uint32_t now) {
    if (boardIpDisplayRequested()) showIpAddresses();
    StartSystemControllerWhenDue();
    ServeFrameConfigReload();
  }
};

}  // namespace

void RunMainLoop() {
  MainLoop loop(tb_msec());
  for (;;) {
    loop.Pass(tb_msec());
    kthread_sleep_for(kPause);
  }
}

}  // namespace zor
