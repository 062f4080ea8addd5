#include "board/run_state.h"

namespace zor {
namespace {

volatile bool in_control;
volatile bool initDone;
volatile bool redundancyStarted;
volatile bool scStartRequested;

}  // namespace

bool masterMode;
bool upgradeMode;

bool IsInControl() { return in_control; }
void SetInControlFlag(bool value) { in_control = value; }

bool isInitDone() { return initDone; }
bool isRedundancyStarted() { return redundancyStarted; }
bool isScStartRequested() { return scStartRequested; }
void MarkInitDone() { initDone = true; }
void MarkRedundancyStarted() { redundancyStarted = true; }
void MarkScStartRequested() { scStartRequested = true; }

}  // namespace zor
