/*
 * Switches between stacks by saving one context and jumping to another. SwitchTo leaves a Handover
 * on the stack being left, and whichever side gains control finishes the switch in Complete: an
 * older SwitchTo call that now returns, or Begin on a freshly restarted fiber.
 */
#include "sim/core/fiber.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <boost/context/detail/fcontext.hpp>
#include <cstdlib>
#include <vector>

// Null unless the program runs under AddressSanitizer.
#pragma weak __sanitizer_start_switch_fiber
#pragma weak __sanitizer_finish_switch_fiber

namespace zor::host {
namespace {

namespace boost_context = boost::context::detail;

// Larger than any one frame, so that an overflow cannot step over it.
constexpr size_t kGuardSize = 0x20000;

}  // namespace

// What a fiber passes to the one that it switches to.
struct Fiber::Handover {
  Fiber* from;
  Fiber* to;

  static Fiber& Complete(boost_context::transfer_t transfer) {
    const Handover& handover = *static_cast<Handover*>(transfer.data);
    Fiber& from = *handover.from;
    // The context of the fiber being left exists only after the jump, so the side that arrives has
    // to store it.
    from.context_ = transfer.fctx;
    if (__sanitizer_finish_switch_fiber != nullptr) {
      // This also supplies the stack bounds of a default-constructed fiber, which the sanitizer
      // needs for the switch back.
      __sanitizer_finish_switch_fiber(nullptr, &from.stack_bottom_, &from.stack_size_);
    }
    return *handover.to;
  }

  static void Begin(boost_context::transfer_t transfer) {
    const Fiber& self = Complete(transfer);
    self.entry_(self.argument_);
    // Nothing lies below this frame to return to.
    std::abort();
  }
};

Fiber::Fiber(size_t stack_size) : stack_size_(stack_size) {
  memory_.emplace(kGuardSize + stack_size);
  mprotect(memory_->data(), kGuardSize, PROT_NONE);
  stack_bottom_ = memory_->data() + kGuardSize;
}

Fiber::~Fiber() { ForgetFrames(); }

// The sanitizer's marks around abandoned frames would otherwise trip whoever uses the memory next.
void Fiber::ForgetFrames() {
  if (!memory_ || context_ == nullptr) return;
  [[maybe_unused]] const uint8_t* const top = memory_->data() + memory_->size();
  ASAN_UNPOISON_MEMORY_REGION(context_, top - static_cast<uint8_t*>(context_));
}

void Fiber::Restart(void (*entry)(void*), void* argument) {
  // Must come before context_ is replaced, since the old value marks where the abandoned frames
  // begin.
  ForgetFrames();
  entry_ = entry;
  argument_ = argument;
  saved_frame_ = nullptr;
  context_ =
      boost_context::make_fcontext(memory_->data() + memory_->size(), stack_size_, Handover::Begin);
}

void Fiber::SwitchTo(Fiber& next) {
  saved_frame_ = __builtin_frame_address(0);
  Handover handover{this, &next};
  if (__sanitizer_start_switch_fiber != nullptr) {
    __sanitizer_start_switch_fiber(nullptr, next.stack_bottom_, next.stack_size_);
  }
  // The jump returns when some fiber switches back here, so its result describes that fiber, which
  // need not be `next`.
  Handover::Complete(boost_context::jump_fcontext(next.context_, &handover));
}

// Counts resident pages, which stay resident after calls return, so this shows the deepest use
// rather than the current one. With 16 of 64 pages touched it gives 250.
unsigned Fiber::StackUsePerMille() const {
  std::vector<unsigned char> resident(stack_size_ / sysconf(_SC_PAGESIZE));
  mincore(memory_->data() + kGuardSize, stack_size_, resident.data());
  const auto touched = std::ranges::count_if(resident, [](unsigned char page) { return page & 1; });
  return static_cast<unsigned>(touched * 1000 / resident.size());
}

}  // namespace zor::host
