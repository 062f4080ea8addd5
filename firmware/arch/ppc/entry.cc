#include <algorithm>
#include <span>

#include "arch/ppc/port.h"
#include "arch/upcalls.h"

namespace zor::ppc {

// From image.ld.
extern "C" uint32_t bss_start[], bss_end[];
extern "C" void (*const constructors_start[])();
extern "C" void (*const constructors_end[])();

[[gnu::section(".text.entry")]] void boot_entry(int argc, const char* const* argv,
                                                const char* const* environment) {
  // The vectors are the boot loader's until the kernel runs, so nothing may trap before then.
  WriteMsr((ReadMsr() & ~MSR_EE) | MSR_FP);
  WriteSpr<SPR_CURRENT_THREAD>(0);

  std::fill(bss_start, bss_end, 0);
  environ = environment;
  for (void (*const construct)() : std::span(constructors_start, constructors_end)) construct();
  main(argc, argv);
  cpu_halt();
}

}  // namespace zor::ppc

zor::BusAddress zor::cpu_image_end() { return ram_address(ppc::bss_end); }
