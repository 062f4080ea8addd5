// What the assembler code stores, and where. Also read by the assembler.
#pragma once

// ExceptionFrame. A further small frame above it holds the interrupted link register, so that a
// traceback passes through an exception as through a call.
#define FRAME_LINK 4
#define FRAME_SRR0 8
#define FRAME_SRR1 12
#define FRAME_CTR 16
#define FRAME_XER 20
#define FRAME_SCRATCH 24
#define FRAME_CR 28
#define FRAME_R0 32
#define FRAME_R2 40
#define FRAME_SIZE 160
#define LINK_FRAME_SIZE 32

// SavedRegisters.
#define SAVED_SP 0
#define SAVED_R2 4
#define SAVED_CR 8
#define SAVED_R13 12

#ifndef __ASSEMBLER__

#include <array>
#include <cstddef>
#include <cstdint>

namespace zor::ppc {

struct ExceptionFrame {
  uint32_t back_chain;
  uint32_t link_save;
  uint32_t srr0;  // Where the interrupted code goes on.
  uint32_t srr1;  // Its machine state.
  uint32_t ctr;
  uint32_t xer;
  uint32_t scratch;
  uint32_t cr;
  std::array<uint32_t, 32> r;  // r1 is not stored: it follows from the frame's address.
};
static_assert(offsetof(ExceptionFrame, srr0) == FRAME_SRR0 &&
              offsetof(ExceptionFrame, r) == FRAME_R0 && sizeof(ExceptionFrame) == FRAME_SIZE);

// What a thread leaves behind at a switch. That is an ordinary call, so the volatile registers
// need no saving.
struct SavedRegisters {
  uint32_t stack_pointer;
  uint32_t small_data_pointer;
  uint32_t condition_register;
  std::array<uint32_t, 19> r13_to_r31;
};
static_assert(offsetof(SavedRegisters, r13_to_r31) == SAVED_R13);

// f0 to f31, and the status register.
using FloatingPointRegisters = std::array<uint64_t, 33>;

}  // namespace zor::ppc

#endif
