#include "app/main_loop.h"

#include "app/alarms/alarms.h"
#include "app/chop_tests.h"
#include "app/fans/zor_fan_controller.h"
#include "app/network_start.h"
#include "app/sc_startup.h"
#include "board/fpga/references.h"
#include "board/front_panel/board_status.h"
#include "board/front_panel/buzzer.h"
#include "board/front_panel/display.h"
#include "board/front_panel/leds.h"
#include "board/inputs.h"
#include "kernel/periodic.h"
#include "kernel/timer.h"
#include "services/log/fc_logger.h"

namespace zor {
namespace {

constexpr std::chrono::milliseconds kPause = 5ms;
constexpr std::chrono::milliseconds kHeartbeat = 167ms;

class MainLoop {
 public:
  explicit MainLoop(uint32_t now)
      : alarms_(now, 333ms, 1s),
        fans_(now, 666ms, 1s),
        heartbeat_(now, kHeartbeat, kHeartbeat),
        logger_(now, 1s, 1s) {}

  void Pass(uint32_t now) {
    if (boardIpDisplayRequested()) showIpAddresses();
    pollBoardStatus();
    ledTick();
    if (alarms_.Due(now)) alarm_tick();
    buzzerUpdate();
    updateStatusLeds();
    if (fans_.Due(now)) GetFanController().ControlStep();
    if (heartbeat_.Due(now)) {
      heartbeat_lit_ = !heartbeat_lit_;
      ledSet(kLedHeartbeat, heartbeat_lit_);
    }
    chopOutputs();
    switchRouteOnReference();
    frontDisplayTick();
    StartSystemControllerWhenDue();
    ServeFrameConfigReload();
    GetLogger().Flush(logger_.Due(now));
  }

 private:
  PeriodicDeadline alarms_;
  PeriodicDeadline fans_;
  PeriodicDeadline heartbeat_;
  bool heartbeat_lit_ = false;
  PeriodicDeadline logger_;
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
