/*
 * Maps the system controller's calls onto kernel threads, mutexes, semaphores and the tick, and
 * onto the board's registers and LEDs. Its own state is the link address, which Init reads and
 * SetLinkAddress can replace, and a copy of the in-control state. The timed waits build on each
 * other: SemaphoreWaitEither tries the cheap ways first and leaves a limited wait to
 * SemaphorePend.
 */
#include "syscon/platform/platform_services.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "base/assert.h"
#include "base/format.h"
#include "base/text.h"
#include "base/version.h"
#include "board/fpga/registers.h"
#include "board/front_panel/leds.h"
#include "kernel/time.h"
#include "kernel/timer.h"
#include "router/control/control_state.h"

namespace zor {
namespace {

constexpr uint32_t kLinkAddressMask = 0xfe;  // The frame; bit 0 is the position within it.
constexpr uint32_t kLongestTimeUntil = 0x7ffffffe;
constexpr unsigned kLastSramWord = 0x3ffff;
constexpr uint16_t kErasedWord = 0xffff;
constexpr const char* kTimedWaitReason = "procure_one";

uint32_t link_address = ~uint32_t{0};
bool sc_in_control = false;

// Does nothing when the state is already as asked. The SetInControl called here is a free
// function, not the class's member, so the copy in sc_in_control has to be updated separately.
bool ForceControl(bool on) {
  if (sc_in_control == on) return true;
  SetInControl(on);
  on ? ledOn(kLedInControl) : ledOff(kLedInControl);
  sc_in_control = on;
  return true;
}

}  // namespace

// The mask drops bit 0 and everything above bit 7: 0x1235 becomes 0x34.
void CPlatformServices::Init() { link_address = FpgaRead(FPGA_FRAME_ID) & kLinkAddressMask; }

PlatformThreadType* CPlatformServices::ThreadStart(PlatformThreadType* thread, ThreadEntry func,
                                                   void* argument, unsigned stack_size,
                                                   const char* name) {
  ZOR_ASSERT(thread);
  ZOR_ASSERT(func);
  kthread_spawn(*thread, name != nullptr ? name : "unknown", kThreadPriority, func, argument,
                stack_size != 0 ? stack_size : kDefaultStack);
  return thread;
}

// A negative time, as from a deadline already missed, counts as 0.
void CPlatformServices::Sleep(int ms) { kthread_sleep_ms(std::max(ms, 0)); }

PlatformMutexType* CPlatformServices::MutexCreate(PlatformMutexType* mutex) {
  kthread_mutex_init(*mutex);
  return mutex;
}

PlatformSemaphoreType* CPlatformServices::SemaphoreCreate(PlatformSemaphoreType* sema, int count) {
  sema_init(*sema, count);
  return sema;
}

bool CPlatformServices::SemaphoreWaitTimeout(PlatformSemaphoreType* sema, int timeout_ms) {
  return sema_wait_for(*sema, std::chrono::milliseconds(timeout_ms), kTimedWaitReason);
}

int CPlatformServices::SemaphorePend(std::span<PlatformSemaphoreType* const> semaphores,
                                     int timeoutMs) {
  const int count = static_cast<int>(semaphores.size());
  // Strictly less, because the time-out takes one of the MAX_PEND_SEM places: at most nine
  // semaphores fit.
  ZOR_ASSERT(count < MAX_PEND_SEM);
  ZOR_ASSERT(timeoutMs >= 0);
  ScopedTimeout timeout{std::chrono::milliseconds(timeoutMs)};
  // The timer's semaphore comes first, the caller's follow from place 1, and places left over stay
  // null.
  std::array<semaphore*, MAX_PEND_SEM> watched = {timeout.sema()};
  std::ranges::copy(semaphores, watched.begin() + 1);
  const int taken = procure_many(watched, nullptr, kTimedWaitReason);
  // Place 0 means that the time ran out. Otherwise the shift is undone: place 3 is the caller's
  // index 2.
  return taken == 0 ? kTimedOut : taken - 1;
}

int CPlatformServices::SemaphoreWaitEither(PlatformSemaphoreType* first,
                                           PlatformSemaphoreType* second, int timeout_ms) {
  // No timer is in this list, so the place is already the index to return.
  if (timeout_ms < 0) return procure_many({first, second}, nullptr, "procure");
  // Readers take a byte at a time: spare them the timer while there is data.
  if (sema_try_wait(*first)) return 0;
  if (timeout_ms > 0) return SemaphorePend(std::array{first, second}, timeout_ms);
  // Reached only with a time-out of 0, when the first semaphore had no unit.
  return second != nullptr && sema_try_wait(*second) ? 1 : kTimedOut;
}

uint32_t CPlatformServices::GetTickMs() { return tb_msec(); }

uint32_t CPlatformServices::TimeUntil(uint32_t now, uint32_t deadline) {
  // Unsigned subtraction survives the wrap: from 0xfffffff0 to 0x10 is 32 ms. A deadline 5 ms ago
  // gives 0xfffffffb, which is over the limit and so counts as passed.
  const uint32_t remaining = deadline - now;
  return remaining <= kLongestTimeUntil ? remaining : 0;
}

void CPlatformServices::GetVersion(int* major, int* minor, int* build) {
  *major = kVersionMajor;
  *minor = kVersionMinor;
  *build = kBuildNumber;
}

void CPlatformServices::CopyVersion(int* major, int* minor, std::span<char> build_tag) {
  *major = kVersionMajor;
  *minor = kVersionMinor;
  CopyText(build_tag, kBuildTag);
}

void CPlatformServices::GetVersionString(std::span<char> text) {
  // The minor number has at least two digits: 2 and 5 print as 2.05, before the build tag.
  snprintf(text.data(), text.size(), "%d.%02d %s", kVersionMajor, kVersionMinor, kBuildTag);
}

uint32_t CPlatformServices::GetLinkAddress() { return link_address; }

void CPlatformServices::SetLinkAddress(uint32_t address) { link_address = address; }

bool CPlatformServices::IsInControl() { return sc_in_control; }

void CPlatformServices::SetInControl(bool on) { sc_in_control = on; }

// Unlike SetInControl, which only stores the flag, this also switches the frame controller and the
// LED when the state differs.
bool CPlatformServices::ForceInControl() { return ForceControl(true); }

bool CPlatformServices::ForceOutOfControl() { return ForceControl(false); }

bool CPlatformServices::ReadBoardStrap() { return IsTopCard(); }

void CPlatformServices::Indicate(EIndicator indicator, int /*duration_ms*/) {
  if (indicator == EIndicator::kLed12) ledFlash(kLedVordaFramer, 250ms);
  if (indicator == EIndicator::kLed13) ledFlash(kLedVordaFramerSlow, 1000ms);
}

void platform_sramWrite(unsigned address, uint16_t /*value*/) {
  ZOR_ASSERT(address <= kLastSramWord);
}

uint16_t platform_sramRead(unsigned address) {
  ZOR_ASSERT(address <= kLastSramWord);
  return kErasedWord;
}

}  // namespace zor
