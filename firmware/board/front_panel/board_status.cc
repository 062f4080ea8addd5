#include "board/front_panel/board_status.h"

#include "base/numbers.h"
#include "board/front_panel/display.h"
#include "board/inputs.h"
#include "board/run_state.h"
#include "board/watchdog.h"
#include "kernel/console.h"
#include "kernel/time.h"

namespace zor {

Hook<void()> force_take_control_hook;
Hook<const char*()> frame_display_text_hook;

namespace {

constexpr uint32_t kTakeControlHoldMs = 2000;
constexpr int kResetHoldPasses = 400;  // two seconds of the main loop
constexpr int kResetWarningPasses = 200;

enum class TakeControl { kIdle, kTiming, kDone };

TakeControl take_control;
uint32_t take_control_deadline;
int reset_countdown = kResetHoldPasses;
bool frame_text_shown;

void PollTakeControl() {
  if (!boardInputActive(BoardInput::kTakeControl)) {
    take_control = TakeControl::kIdle;
  } else if (take_control == TakeControl::kIdle && !IsInControl()) {
    take_control = TakeControl::kTiming;
    take_control_deadline = tb_msec() + kTakeControlHoldMs;
  } else if (take_control == TakeControl::kTiming &&
             WrappingDifference(tb_msec(), take_control_deadline) > 0) {
    take_control = TakeControl::kDone;
    if (!IsInControl()) force_take_control_hook();
  }
}

void PollReset() {
  if (!boardInputActive(BoardInput::kResetRequest)) {
    reset_countdown = kResetHoldPasses;
  } else if (--reset_countdown == kResetWarningPasses) {
    puts("Card about to reset");
  } else if (reset_countdown == 0) {
    puts("Resetting Control Card...");
    watchdogStop();
  }
}

// The text is shown again only once both display buttons have been released.
void PollFrameText() {
  if (!boardInputActive(BoardInput::kShowFrameText)) {
    frame_text_shown = boardIpDisplayRequested();
  } else if (!frame_text_shown) {
    if (const char* text = frame_display_text_hook()) frontDisplayMessage(text);
    frame_text_shown = true;
  }
}

}  // namespace

void pollBoardStatus() {
  PollTakeControl();
  PollReset();
  PollFrameText();
}

}  // namespace zor
