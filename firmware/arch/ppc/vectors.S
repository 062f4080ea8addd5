// The exception vectors, at address 0.

#include "arch/ppc/frames.h"
#include "arch/ppc/registers.h"

        .section .vectors, "ax"

// Pushes an ExceptionFrame on the interrupted stack and calls `handler` with it.
.macro exception offset, handler
        .org \offset
vector_\offset:
        stwu    %r1, -LINK_FRAME_SIZE(%r1)
        stwu    %r1, -FRAME_SIZE(%r1)
        stw     %r0, FRAME_R0(%r1)
        stmw    %r2, FRAME_R2(%r1)
        lis     %r4, \handler@ha
        addi    %r4, %r4, \handler@l
        b       call_handler
.endm

// The TLB-miss handlers run untranslated, on four registers of their own and with no frame.
// This searches both groups for the entry whose first word is in `compare`. It goes on with the
// counter saved in r0, the entry's address in r2 and its second word in r1.
.macro find_entry compare, missing
        mfctr   %r0
        mfspr   %r2, SPR_HASH1
        mfspr   %r3, \compare
1:      li      %r1, 8
        mtctr   %r1
        addi    %r2, %r2, -8
2:      lwzu    %r1, 8(%r2)
        cmpw    %r1, %r3
        bdnzf   eq, 2b
        beq     3f
        andi.   %r1, %r3, PTE_SECONDARY
        bne     \missing
        mfspr   %r2, SPR_HASH2
        ori     %r3, %r3, PTE_SECONDARY
        b       1b
3:      lwz     %r1, 4(%r2)
.endm

// Marks the entry as used, loads it into the TLB and retries the access.
.macro load_entry marks, address, load
        ori     %r1, %r1, \marks
        sth     %r1, 6(%r2)
        mtspr   SPR_RPA, %r1
        mtctr   %r0
        mfsrr1  %r3
        mtcrf   0x80, %r3               // The core saved CR0 there.
        mfspr   %r0, \address
        \load   %r0
        clrlwi  %r3, %r3, 16            // The upper half described the miss; it is no machine state.
        mtsrr1  %r3
        rfi
.endm

        exception 0x100, trap_system_reset
        exception 0x200, trap_machine_check
        exception 0x300, trap_dsi
        exception 0x400, trap_isi
        exception 0x500, trap_external_interrupt
        exception 0x600, trap_alignment
        exception 0x700, trap_program
        exception 0x800, kthread_fp_unavailable
        exception 0x900, trap_decrementer
        exception 0xc00, trap_system_call
        exception 0xd00, trap_trace

        .org 0x1000                     // Instruction TLB miss.
        find_entry SPR_ICMP, instruction_not_found
        andi.   %r3, %r1, PTE_GUARDED
        bne     instruction_guarded
        load_entry PTE_REFERENCED, SPR_IMISS, tlbli

        .org 0x1100                     // Data TLB miss on a load.
        find_entry SPR_DCMP, load_not_found
        load_entry PTE_REFERENCED, SPR_DMISS, tlbld

        .org 0x1200                     // Data TLB miss on a store.
        find_entry SPR_DCMP, store_not_found
        // Protection 2 allows stores and 3 forbids them; 0 and 1 allow them under key 0.
        clrlwi  %r3, %r1, 30
        cmpwi   %r3, 2
        beq     4f
        bgt     store_forbidden
        mfsrr1  %r3
        andis.  %r3, %r3, 0x8           // The key of the access.
        bne     store_forbidden
4:      load_entry (PTE_REFERENCED | PTE_CHANGED), SPR_DMISS, tlbld

        exception 0x1300, trap_instruction_breakpoint
        exception 0x1400, trap_system_management

        .org 0x1500

// Leaves a TLB-miss handler for a storage exception; r1 holds the cause bits for SRR1.
.macro raise vector
        mtctr   %r0
        mfsrr1  %r3
        clrlwi  %r2, %r3, 16
        or      %r2, %r2, %r1
        mtsrr1  %r2
        mtcrf   0x80, %r3
        mfmsr   %r0
        xoris   %r0, %r0, MSR_TGPR@h
        mtmsr   %r0
        isync
        b       \vector
.endm

instruction_guarded:
        lis     %r1, FAULT_PROTECTION@h
        b       1f
instruction_not_found:
        lis     %r1, FAULT_NOT_FOUND@h
1:      raise   vector_0x400

store_forbidden:
        lis     %r1, (FAULT_PROTECTION | FAULT_STORE)@h
        b       1f
store_not_found:
        lis     %r1, (FAULT_NOT_FOUND | FAULT_STORE)@h
        b       1f
load_not_found:
        lis     %r1, FAULT_NOT_FOUND@h
1:      mtspr   SPR_DSISR, %r1
        mfspr   %r1, SPR_DMISS
        mtspr   SPR_DAR, %r1
        li      %r1, 0
        raise   vector_0x300

// Completes the frame, calls the handler in r4 and returns from the exception. A handler that
// switches threads leaves the frame where it is, and its thread finishes the return later.
call_handler:
        mflr    %r0
        stw     %r0, FRAME_SIZE + FRAME_LINK(%r1)
        mfsrr0  %r0
        stw     %r0, FRAME_SRR0(%r1)
        mfsrr1  %r0
        stw     %r0, FRAME_SRR1(%r1)
        mfctr   %r0
        stw     %r0, FRAME_CTR(%r1)
        mfxer   %r0
        stw     %r0, FRAME_XER(%r1)
        mfcr    %r0
        stw     %r0, FRAME_CR(%r1)
        mfmsr   %r0
        ori     %r0, %r0, MSR_KERNEL
        mtmsr   %r0
        isync

        mr      %r3, %r1
        mtctr   %r4
        bctrl

        // From here nothing may raise an exception, which would overwrite SRR0 and SRR1.
        mfmsr   %r0
        li      %r3, 0
        ori     %r3, %r3, MSR_EE | MSR_KERNEL
        andc    %r0, %r0, %r3
        mtmsr   %r0
        isync
        lwz     %r0, FRAME_SIZE + FRAME_LINK(%r1)
        mtlr    %r0
        lwz     %r0, FRAME_SRR0(%r1)
        mtsrr0  %r0
        lwz     %r0, FRAME_SRR1(%r1)
        mtsrr1  %r0
        lwz     %r0, FRAME_CTR(%r1)
        mtctr   %r0
        lwz     %r0, FRAME_XER(%r1)
        mtxer   %r0
        lwz     %r0, FRAME_CR(%r1)
        mtcr    %r0
        lmw     %r2, FRAME_R2(%r1)
        lwz     %r0, FRAME_R0(%r1)
        addi    %r1, %r1, FRAME_SIZE + LINK_FRAME_SIZE
        rfi

        .section .note.GNU-stack, "", @progbits
