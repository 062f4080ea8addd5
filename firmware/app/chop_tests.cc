/*
 * Steps two independent switching tests, one paced by the millisecond clock and one by reference
 * frames. Each keeps its progress in its own global record, returns at once while its period is 0,
 * and otherwise makes its takes through update_xpt_SINGLE.
 */
#include "app/chop_tests.h"

#include "board/fpga/references.h"
#include "kernel/time.h"
#include "router/entry_points.h"

namespace zor {
namespace {

constexpr int kChopPositions = 4;
constexpr int kOutputsPerBlock = 144;

// By block and position; counted from 1.
constexpr TSrcDest kChopSources[][kChopPositions] = {
    {1, 5, 2, 6},
    {3, 7, 4, 8},
    {5, 293, 6, 294},
    {7, 295, 8, 296},
};

}  // namespace

OutputChop output_chop;
SourceSwitch source_switch;

void chopOutputs() {
  OutputChop& chop = output_chop;
  if (chop.period_ms == 0) return;
  const uint64_t now = tb_msec64();
  // The first pass only sets the deadline, so the first switch comes a full period after the test
  // is turned on.
  if (chop.next_ms == 0) chop.next_ms = now + chop.period_ms;
  if (now <= chop.next_ms) return;

  TSrcDest output = 0;
  for (const auto& sources : kChopSources) {
    // A refused take clears the mask, and so leaves the rest of its block alone.
    uint16_t levels = kVideoLevelMask;
    for (int i = 0; i < kOutputsPerBlock; ++i) {
      // The table counts sources from 1 and the take from 0. The output number runs on across the
      // blocks, 0 to 575.
      update_xpt_SINGLE(sources[chop.position] - 1, output++, &levels);
    }
  }
  chop.position = (chop.position + 1) % kChopPositions;
  chop.next_ms = now + chop.period_ms;
}

void switchRouteOnReference() {
  SourceSwitch& test = source_switch;
  if (test.period_frames == 0) return;
  const uint16_t frame = test.reference == SourceSwitch::kOn50Hz ? currentRef50() : currentRef60();
  if (frame == test.last_frame) return;
  test.last_frame = frame;
  // With a period of 3 the count goes 3, 2, 1, 0 and switches on every third new frame seen. A
  // count of 0 switches at once.
  if (test.countdown > 0 && --test.countdown > 0) return;

  test.on_source_two = !test.on_source_two;
  test.countdown = test.period_frames;
  uint16_t levels = kVideoLevelMask;
  update_xpt_SINGLE((test.on_source_two ? test.source_two : test.source_one) - 1, test.output - 1,
                    &levels);
}

}  // namespace zor
