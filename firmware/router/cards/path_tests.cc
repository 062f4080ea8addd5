/*
 * Routes two sources to the outputs in patterns and checks that each route was stored and that its
 * signal arrives. Both tests set a pattern with Route, then call CheckPaths, which waits, reads
 * each route back and has StandardArrives compare the standards at both ends. Errors go to the
 * console with inputs and outputs numbered from 1, though the code counts from 0.
 */
#include "router/cards/path_tests.h"

#include <utility>

#include "kernel/console.h"
#include "kernel/timer.h"
#include "router/model/zor_router.h"

namespace zor {
namespace {

// Long enough for a take to execute and for every card to be read twice.
constexpr auto kSettleTime = 2500ms;
constexpr int kTries = 10;
constexpr int kQuickTries = 5;
constexpr auto kQuickRetry = 200ms;
constexpr auto kSlowRetry = 1000ms;

// Monitor destinations stop one another, and have no output card to measure with.
bool IsTestable(CZORRouter& router, int output) {
  return !router.ActiveConfig().monitorCard || !router.monitors().IsMonitorDest(output);
}

void Route(CZORRouter& router, uint16_t source, int output) {
  // A new mask for each call, since it is passed by a pointer that allows writing. The result is
  // not looked at here because CheckPaths reads the route back.
  uint16_t levels = kVideoLevelMask;
  if (IsTestable(router, output)) router.SetXpt_SINGLE(source, output, &levels);
}

bool StandardArrives(CZORRouter& router, int output, uint16_t source) {
  for (int tries = 1;; ++tries) {
    // Both ends are read again on each try, as either reading may still be catching up.
    const uint16_t sent = router.GetInputStandard(source);
    const uint16_t seen = router.GetOutputStandard(output);
    if (seen == sent) return true;
    // The error comes at the tenth try, after five waits of 200 ms and four of 1000 ms, so 5 s in
    // all.
    if (tries == kTries) {
      printf("- ERROR: Output %d video error (STD %d != %d)\n", output + 1, seen, sent);
      return false;
    }
    kthread_sleep_for(tries <= kQuickTries ? kQuickRetry : kSlowRetry);
  }
}

// False only when it stops at a video error.
bool CheckPaths(CZORRouter& router, int first, int last, uint16_t source_a, uint16_t source_b,
                bool stop_on_error) {
  kthread_sleep_for(kSettleTime);
  for (int output = first; output <= last; ++output) {
    if (!IsTestable(router, output)) continue;
    TSrcDest source = kNoSource;
    if (!router.GetXpt(output, kVideoLevelMask, &source)) {
      printf("- ERROR: Could not retrieve OP %d\n", output + 1);
    } else if (source != source_a && source != source_b) {
      printf("- ERROR: Output %d input is %d not %d or %d\n", output + 1, source + 1, source_a + 1,
             source_b + 1);
    } else if (router.IsOutputCardPresent(output) && !StandardArrives(router, output, source) &&
               stop_on_error) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool VideoPathTest(CZORRouter& router, uint16_t source_a, uint16_t source_b, bool stop_on_error) {
  const int outputs = router.ActiveConfig().outputSize;
  printf("Starting video path test (%d outputs):\n", outputs);
  // The second pass swaps the sources, so an output that had A at some step now has B.
  for (int pass = 0; pass < 2; ++pass, std::swap(source_a, source_b)) {
    // Each step sorts the outputs by one bit of their number: at step 2, output 5 gives 5 / 2 % 2
    // = 0 and gets source A, at step 4 it gets B. With 4 outputs the steps are 1, 2, 4 and 8.
    for (int step = 1; step / 2 <= outputs; step *= 2) {
      printf("- Routing %d & %d step %d\n", source_a + 1, source_b + 1, step);
      for (int output = 0; output < outputs; ++output) {
        Route(router, output / step % 2 == 0 ? source_a : source_b, output);
      }
      if (!CheckPaths(router, 0, outputs - 1, source_a, source_b, stop_on_error)) return false;
    }
  }
  return true;
}

void SystemMappingTest(CZORRouter& router, uint16_t source_a, uint16_t source_b, uint16_t first,
                       uint16_t last) {
  printf("Starting system mapping test: OP%d - OP%d\n", first + 1, last + 1);
  for (int output = first; output <= last; ++output) {
    printf("OP%d: Routing IP%d to OP%d and IP%d to all other outputs\n", output + 1, source_a + 1,
           output + 1, source_b + 1);
    if (!router.IsOutputCardPresent(output)) {
      printf("- No output card present, skipping\n");
      continue;
    }
    // The whole range is routed again in each round, which moves source A off the previous output.
    // With 18 outputs that makes up to 324 routes and at least 45 s of settling.
    for (int other = first; other <= last; ++other) {
      Route(router, other == output ? source_a : source_b, other);
    }
    CheckPaths(router, first, last, source_a, source_b, false);
  }
}

}  // namespace zor
