// The product's kernel and PowerPC port on the right core and the wrong board: QEMU's 40p machine.
// This file stands in for the board and for main. Each check prints what it saw, and
// tests/interop/test_powerpc.py judges it.

#include <array>

#include "arch/ppc/port.h"
#include "base/bytes.h"
#include "kernel/board_support.h"
#include "kernel/boot_environment.h"
#include "kernel/console.h"
#include "kernel/interrupt.h"
#include "kernel/memory.h"
#include "kernel/mmu.h"
#include "kernel/mutex.h"
#include "kernel/rtx.h"
#include "kernel/thread.h"
#include "kernel/timer.h"

namespace zor {
namespace {

// Boots the kernel and runs a series of checks in one thread, printing the results over the serial
// port. main takes its argument count as the scenario, directs the console to SendDirectly, starts
// the kernel and creates the thread that enters RunChecks. Scenarios 1 to 7 go to a deliberate
// fault; other values pass on to the checks, which draw their workers from one pool and partly
// share the string `order`. The functions behind the anonymous namespace are the board's side:
// interrupt mask and poll, watchdog, machine check and reset.
constexpr uint32_t kTimeBaseHz = 7'812'500;
constexpr uint32_t kMemorySize = 0x1fc0000;
constexpr BusAddress kSerialTransmit{0x800003f8};
constexpr int kPriority = 20;

// The machine's interval timer, on line 0 of its interrupt controller, plays the source "PIT".
constexpr BusAddress kPicCommand{0x80000020};
constexpr BusAddress kPicMask{0x80000021};
constexpr uint8_t kPicPoll = 0x0c;
constexpr uint8_t kPicEndOfInterrupt = 0x20;
constexpr int kTimerSource = 30;
// Source 0 is the most significant bit of the 64-bit set, so source 30 is bit 33.
constexpr InterruptSet kTimerBit = InterruptSet{1} << (63 - kTimerSource);

BusAddress serial_alias;
int scenario;
unsigned watchdog_kicks;
FixedString<100> order;
std::array<kthread_t, 16> threads;
size_t threads_used;

// While this lives, the bus is reached without the page table.
class Untranslated {
 public:
  // The member initializer has saved the state before this body clears the bit. The destructor
  // writes the whole saved register back, so instances may nest, but other changes made to it in
  // between are lost. The stack is in use meanwhile, so its addresses must be the same with and
  // without translation.
  Untranslated() { ppc::WriteMsr(state_ & ~MSR_DR); }
  ~Untranslated() { ppc::WriteMsr(state_); }

 private:
  const uint32_t state_ = ppc::ReadMsr();
};

// Needs no mapping, so the console can print before the page table exists and while a fault is
// being reported.
void SendDirectly(uint8_t byte) {
  Untranslated untranslated;
  bus_write8(kSerialTransmit, byte);
}

// Slots are not reused, because a finished thread may still be joined or inspected. A full run
// takes 12 of the 16, counting the one from main, and the index is not checked, so enlarge the
// array along with new checks.
kthread_t& Spawn(int priority, ThreadEntry entry, int argument) {
  kthread_t& thread = threads[threads_used++];
  kthread_spawn(thread, "worker", priority, entry, reinterpret_cast<void*>(argument), 0x8000);
  return thread;
}

// The argument is a small integer carried in the pointer, not an address. Some workers receive a
// letter this way, others a delay or a step.
char NameOf(void* argument) { return static_cast<char>(reinterpret_cast<int>(argument)); }

int Sign(void* name) { return order.Append(NameOf(name)); }

int Spin(void* name) {
  for (const uint32_t start = tb_msec(); tb_msec() - start < 10;) {
    // Signs only if another thread signed last, so a letter in `order` stands for a turn on the
    // processor and not for a pass of the loop.
    if (!order.view().ends_with(NameOf(name))) Sign(name);
  }
  return 0;
}

void CheckScheduling() {
  kthread_sleep_ms(0);
  // A lower number is more urgent: 'h' at 19 should run before this thread goes on, and 'l' at 21
  // only once both spinning threads are done. The spinners share priority 20, so their letters
  // alternate only if time slicing works.
  Spawn(kPriority - 1, Sign, 'h');
  Spawn(kPriority + 1, Sign, 'l');
  Spawn(kPriority, Spin, 'b');
  Spin(reinterpret_cast<void*>('a'));
  // Nobody joins the workers; this sleep lets 'b' and 'l' finish before the line is printed.
  kthread_sleep_ms(20);
  printf("scheduling: %s\n", order.c_str());
}

void CheckMutex() {
  static kthread_mutex_t mutex;
  const ThreadEntry contend = [](void* name) {
    MutexLock lock(mutex);
    return Sign(name);
  };
  order.clear();
  {
    // The workers are more urgent than this thread and so run into the held mutex at once, in the
    // order a, c, b. The '-' must come first, and the letters after it show in which order waiters
    // get the lock. After the release they also finish before the printf, which has no join to
    // wait for them.
    MutexLock lock(mutex);
    Spawn(10, contend, 'a');
    Spawn(15, contend, 'c');
    Spawn(10, contend, 'b');
    order.Append('-');
  }
  printf("mutex: %s\n", order.c_str());
}

// The tick falls anywhere here, also into the reservation loop, which it never does on the host.
void CheckContention() {
  constexpr int kRounds = 20'000;
  static kthread_mutex_t mutex;
  static volatile int total;
  const ThreadEntry count = [](void* pause) {
    for (int round = 0; round < kRounds; ++round) {
      cpu_delay_loops(NameOf(pause));
      MutexLock lock(mutex);
      // Reading and writing are kept apart by a varying delay, so a switch in between would lose
      // an increment if the mutex failed to exclude the other thread. With 20,000 rounds each the
      // total must be 40,000, which prints as 0 lost.
      const int before = total;
      cpu_delay_loops(round % 7);
      total = before + 1;
    }
    return 0;
  };
  const kthread_t& first = Spawn(kPriority, count, 3);
  const kthread_t& second = Spawn(kPriority, count, 50);
  kthread_join(first);
  kthread_join(second);
  printf("contention: %d lost\n", 2 * kRounds - total);
}

void CheckTimedWait() {
  // Static, because a thread entry is a plain function and its lambda can't capture locals.
  static semaphore never, soon;
  Spawn(
      10,
      [](void*) {
        kthread_sleep_ms(3);
        sema_post(soon);
        return 0;
      },
      0);
  for (int round = 0; round < 2; ++round) {
    const uint32_t start = tb_msec();
    // A new timeout for each round. `soon` is posted just once, after 3 ms, so the first round can
    // end on it and the second is left to the 10 ms timeout.
    ScopedTimeout timeout(10ms);
    const int index = procure_many({&never, &soon, timeout.sema()}, nullptr, "check");
    printf("wait: index %d after %u ms\n", index, tb_msec() - start);
  }
}

void CheckInterrupts() {
  static semaphore served;
  const InterruptHandler handler = [](void*) {
    printf("interrupt: in %s at %d\n", kthread_self_name(), kthread_self()->priority);
    sema_post(served);
  };
  intr_enable(intr_attach(kTimerSource, 12, handler, nullptr));
  // Waiting twice shows that the source still delivers after its first interrupt was served.
  for (int i = 0; i < 2; ++i) sema_wait(served, "check");
  intr_disable(kTimerSource);
}

// The sum stays in a register through many time slices and the odd sleep.
int AddUp(void* step_in_halves) {
  const double step = NameOf(step_in_halves) / 2.0;
  double sum = 0;
  for (int i = 0; i < 400'000; ++i) {
    sum += step;
    // Forces the sum into a floating-point register on each pass and keeps the loop from being
    // computed in advance. Steps of 0.5 and 1.5 add up without rounding to 200000.0 and 600000.0,
    // so any other result means that a register was not preserved.
    asm volatile("" : "+f"(sum));
    if (i % 150'000 == 0) kthread_sleep_ms(0);
  }
  printf("float: %.1f\n", sum);
  return 0;
}

void CheckFloatingPoint() {
  const kthread_t& first = Spawn(kPriority, AddUp, 1);
  const kthread_t& second = Spawn(kPriority, AddUp, 3);
  kthread_join(first);
  kthread_join(second);
}

// More pages than the table has entries, so that some are evicted and must be faulted back in.
void CheckPaging() {
  const BusAddress page = pmem_alloc_any(kPageSize, kPageSize);
  const BusAddress alias = *mmu_set_cached(page, kPageSize);
  // Written through the alias and read at the original address, so both must reach the same
  // memory.
  bus_write32(alias + 8, 0x600df00d);
  printf("alias: %08x %s\n", bus_read32(page + 8),
         ram_address(ram_pointer(alias + 8)) == page + 8 ? "translates" : "is lost");

  constexpr uint32_t kSpan = 0xc000000;
  const BusAddress wide = *mmu_set_cached(BusAddress(0), kSpan);
  unsigned differences = 0;
  // These low pages were mapped first, ahead of the rest of the 192 MiB. Reading them through the
  // alias and directly must give the same words.
  for (uint32_t at = 0x3000; at < 0x20000; at += kPageSize) {
    differences += bus_read32(wide + at) != bus_read32(BusAddress(at));
  }
  printf("paging: %u differences\n", differences);
}

void CheckEmulation() {
  static std::array<uint16_t, 2> halves = {0, 0x8001};
  static constexpr std::array<uint32_t, 3> kCode = {0xac640002, 0x7c6429ae, 0x60000000};
  // The frame plays an interrupted thread: srr0 points at the instruction to emulate and r4 at the
  // data. The loop runs until EmulateAccess declines an instruction, so kCode has to end in one
  // that it declines.
  ppc::ExceptionFrame frame{.srr0 = ppc::AddressOf(kCode.data())};
  frame.r[4] = ppc::AddressOf(halves.data());
  frame.r[5] = -2;
  int steps = 0;
  while (ppc::EmulateAccess(frame)) ++steps;
  printf("emulated: %d steps, %08x %04x\n", steps, frame.r[3], halves[0]);
}

// Each of these ends in its report and a panic.
void Fault() {
  switch (scenario) {
    case 1:
      asm volatile("trap");
      break;
    case 2:
      bus_write32(kIoSegment + 0x5000, 0);
      break;
    case 3:
      ppc::At<void()>(0x40000000)();
      break;
    case 4: {
      // Protection 3: the TLB reload lets loads through and turns the first store away.
      constexpr auto kReadOnly = static_cast<PageAttributes>(0x03);
      const BusAddress pages = pmem_alloc_any(2 * kPageSize, kPageSize);
      bus_write32(pages, 0x0dd0beef);
      const BusAddress alias = *mmu_set_attributes(pages, 2 * kPageSize, kReadOnly);
      printf("read only: %08x\n", bus_read32(alias));
      // Uses the second page because the load above has already touched the first; here the store
      // is the first access.
      bus_write32(alias + kPageSize, 0);
      break;
    }
    case 5: {
      static std::array<uint32_t, 2> words;
      uint32_t value;
      // lwarx demands a word-aligned address, and this one is off by 2. The second word keeps the
      // four bytes inside the array.
      asm volatile("lwarx %0,0,%1" : "=r"(value) : "r"(ppc::AddressOf(words.data()) + 2));
      break;
    }
    case 6:
      ppc::At<void()>(serial_alias.value())();  // The I/O segment holds no code.
      break;
    case 7: {
      register uint32_t number asm("r3") = 4;
      asm volatile("sc" : "+r"(number) : : "memory");
      break;
    }
  }
}

// Steps through two instructions, each of which the trace exception reports.
void CheckTrace() {
  constexpr uint32_t kSingleStep = 0x400;
  const uint32_t state = ppc::ReadMsr();
  // Pinned to r0 and passed through the asm, so the value is in that register while the steps are
  // taken.
  register uint32_t marker asm("r0") = 0x7ace;
  asm volatile(
      "mtmsr %1\n"
      "isync\n"
      "mtmsr %2\n"
      "isync"
      : "+r"(marker)
      : "r"(state | kSingleStep), "r"(state)
      : "memory");
}

int RunChecks(void*) {
  printf("environment: %s\n", getenv("PROD"));
  // Comes before the checks, since a scenario that faults does not return here.
  Fault();
  CheckScheduling();
  CheckMutex();
  CheckContention();
  CheckTimedWait();
  CheckInterrupts();
  CheckFloatingPoint();
  CheckEmulation();
  CheckTrace();
  kthread_sleep_ms(250);
  printf("watchdog: %u kicks; stack: %u bytes\n", watchdog_kicks, cpu_stack_used(*kthread_self()));
  // Dumped before CheckPaging floods the table with its own mappings.
  ppc::mmu_dump_page_table();
  CheckPaging();
  // This address lies far beyond kMemorySize. Scenario 3 fetches code from it; here it is a data
  // load.
  return static_cast<int>(bus_read32(BusAddress(0x40000000)));
}

}  // namespace

void setInterruptMask(InterruptSet enabled) {
  Untranslated untranslated;
  bus_write8(kPicMask, enabled & kTimerBit ? 0xfe : 0xff);
}

InterruptSet readInterruptPending() {
  Untranslated untranslated;
  bus_write8(kPicCommand, kPicPoll);
  const bool pending = (bus_read8(kPicCommand) & 0x80) != 0;
  bus_write8(kPicCommand, kPicEndOfInterrupt);
  return pending ? kTimerBit : 0;
}

void watchdogKick() { ++watchdog_kicks; }
void machineCheckReport() {}

void rtx_reset() {
  puts("reset");
  cpu_halt();
}

int main(int argc, const char* const*) {
  scenario = argc;
  // Set before rtx_init so that output from the start-up is already visible.
  cn_set_device(SendDirectly);
  rtx_init(kTimeBaseHz, kMemorySize);
  // Must follow rtx_init, which sets up the mapping, and precede rtx_run, because the thread
  // writes through the alias first thing.
  serial_alias = *mmu_set_uncached(kSerialTransmit, 1);
  kthread_create(
      threads[threads_used++], "checks", kPriority,
      [](void*) {
        for (const uint8_t byte : AsBytes("through the I/O segment\n"))
          bus_write8(serial_alias, byte);
        return RunChecks(nullptr);
      },
      nullptr);
  rtx_run();
}

}  // namespace zor
