// The G2 (603e) core's special registers and their bits. Also read by the assembler.
#pragma once

#define SPR_DSISR 18
#define SPR_DAR 19
#define SPR_DEC 22
#define SPR_SDR1 25
#define SPR_CURRENT_THREAD 275 /* SPRG3 */
#define SPR_DBAT2U 540
#define SPR_DBAT2L 541
#define SPR_DMISS 976
#define SPR_DCMP 977
#define SPR_HASH1 978
#define SPR_HASH2 979
#define SPR_IMISS 980
#define SPR_ICMP 981
#define SPR_RPA 982
#define SPR_HID0 1008
#define SPR_DABR 1013

#define MSR_POW 0x40000  /* Doze. */
#define MSR_TGPR 0x20000 /* The TLB-miss handlers' own r0 to r3. */
#define MSR_EE 0x8000    /* External interrupts and the decrementer. */
#define MSR_FP 0x2000
#define MSR_ME 0x1000 /* Machine check. */
#define MSR_IP 0x40   /* Vectors in the boot ROM. */
#define MSR_IR 0x20   /* Instruction translation. */
#define MSR_DR 0x10   /* Data translation. */
#define MSR_RI 0x2    /* Recoverable. */
#define MSR_KERNEL (MSR_ME | MSR_IR | MSR_DR | MSR_RI)

#define HID0_EMCP 0x80000000
#define HID0_DOZE 0x00800000

// Causes of a storage exception: in DSISR for data, and in SRR1 for instructions.
#define FAULT_NOT_FOUND 0x40000000
#define FAULT_PROTECTION 0x08000000
#define FAULT_STORE 0x02000000
#define FAULT_BREAKPOINT 0x00400000
#define FAULT_FATAL_DATA 0x8c100000

// The two words of a page-table entry.
#define PTE_VALID 0x80000000
#define PTE_SECONDARY 0x40
#define PTE_REFERENCED 0x100
#define PTE_CHANGED 0x80
#define PTE_GUARDED 0x8

#ifndef __ASSEMBLER__

#include <cstdint>

namespace zor::ppc {

template <int Number>
uint32_t ReadSpr() {
  uint32_t value;
  asm volatile("mfspr %0,%1" : "=r"(value) : "n"(Number));
  return value;
}

template <int Number>
void WriteSpr(uint32_t value) {
  asm volatile("mtspr %0,%1" : : "n"(Number), "r"(value) : "memory");
}

inline uint32_t ReadMsr() {
  uint32_t value;
  asm volatile("mfmsr %0" : "=r"(value));
  return value;
}

inline void WriteMsr(uint32_t value) { asm volatile("mtmsr %0; isync" : : "r"(value) : "memory"); }

inline void Synchronise() { asm volatile("sync; isync" ::: "memory"); }

inline void SetHid0(uint32_t bits, bool on) {
  const uint32_t others = ReadSpr<SPR_HID0>() & ~bits;
  Synchronise();
  WriteSpr<SPR_HID0>(on ? others | bits : others);
  Synchronise();
}

// RAM is mapped one to one, so an address is a pointer.
template <typename T>
T* At(uint32_t address) {
  return reinterpret_cast<T*>(address);
}

inline uint32_t AddressOf(const volatile void* pointer) {
  return reinterpret_cast<uint32_t>(pointer);
}

}  // namespace zor::ppc

#endif
