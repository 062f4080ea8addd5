// Changing from one thread's registers to another's. Declared in arch/ppc/port.h.

#include "arch/ppc/frames.h"
#include "arch/ppc/registers.h"

.macro function name
        .globl  \name
        .type   \name, @function
\name:
.endm

        .text

// (from, to): either may be null, which stands for the idle state.
function switch_registers
        cmpwi   %r3, 0
        beq     1f
        mflr    %r0
        stw     %r0, FRAME_LINK(%r1)
        stw     %r1, SAVED_SP(%r3)
        stw     %r2, SAVED_R2(%r3)
        mfcr    %r0
        stw     %r0, SAVED_CR(%r3)
        stmw    %r13, SAVED_R13(%r3)
        // A reservation must not outlive its thread's turn. This stores what is there already.
        stwcx.  %r1, 0, %r3
1:      cmpwi   %r4, 0
        beq     idle
        lwz     %r1, SAVED_SP(%r4)
        lwz     %r2, SAVED_R2(%r4)
        lwz     %r0, SAVED_CR(%r4)
        mtcr    %r0
        lmw     %r13, SAVED_R13(%r4)
        lwz     %r0, FRAME_LINK(%r1)
        mtlr    %r0
        blr

// Nothing of the idle state is ever saved, so it starts on an empty stack each time.
idle:
        lis     %r1, idle_stack_top@ha
        addi    %r1, %r1, idle_stack_top@l
        li      %r0, 0
        stwu    %r0, -16(%r1)
        lis     %r3, MSR_POW@h
        ori     %r3, %r3, MSR_EE | MSR_KERNEL
1:      sync
        mtmsr   %r3
        isync
        b       1b

// A new thread's first switch returns here, with its entry in r14 and the argument in r15.
function kthread_trampoline
        li      %r0, 0
        ori     %r0, %r0, MSR_EE | MSR_KERNEL
        mtmsr   %r0
        isync
        mr      %r3, %r15
        mtctr   %r14
        bctrl
        bl      thread_returned

// (registers): both need the floating-point unit enabled.
function store_floating_point
        .irp n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
        stfd    \n, 8 * \n(%r3)
        .endr
        mffs    %f0
        stfd    %f0, 8 * 32(%r3)
        blr

function load_floating_point
        lfd     %f0, 8 * 32(%r3)
        mtfsf   0xff, %f0
        .irp n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
        lfd     \n, 8 * \n(%r3)
        .endr
        blr

// Deep enough for an exception report and a panic.
        .bss
        .balign 16
        .space  0x4000
idle_stack_top:

        .section .note.GNU-stack, "", @progbits
