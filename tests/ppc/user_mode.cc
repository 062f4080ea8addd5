// What the test rig lacks in a statically linked PowerPC program: Boost.Context's two primitives,
// here on top of the C library's contexts, and a way to reset the firmware's statics.

#include <ucontext.h>

#include <algorithm>
#include <boost/context/detail/fcontext.hpp>
#include <cstdint>
#include <vector>

#include "tests/support/linked_firmware.h"

namespace boost::context::detail {
namespace {

transfer_t in_passing;

void Begin(void (*entry)(transfer_t)) { entry(in_passing); }

}  // namespace

transfer_t jump_fcontext(fcontext_t const to, void* data) {
  ucontext_t here;
  in_passing = {&here, data};
  swapcontext(&here, static_cast<ucontext_t*>(to));
  return in_passing;
}

fcontext_t make_fcontext(void* top, std::size_t size, void (*entry)(transfer_t)) {
  ucontext_t* const context = static_cast<ucontext_t*>(top) - 1;
  getcontext(context);
  context->uc_stack = {.ss_sp = static_cast<char*>(top) - size, .ss_size = size - sizeof *context};
  makecontext(context, reinterpret_cast<void (*)()>(Begin), 1, entry);
  return context;
}

}  // namespace boost::context::detail

// From user_mode.ld.
extern "C" uint8_t firmware_statics_start[], firmware_statics_end[];

void zor::test::ResetLinkedFirmware() {
  static const std::vector<uint8_t> at_start(firmware_statics_start, firmware_statics_end);
  std::ranges::copy(at_start, firmware_statics_start);
}
