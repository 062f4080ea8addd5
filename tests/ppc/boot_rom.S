// Stands in for the boot loader on QEMU's 40p machine: maps RAM and this ROM as blocks, and jumps
// to the image with the argument that the test left at SCENARIO. The serial port gets no block, so
// that it can only be reached through the page table.

#include "arch/ppc/registers.h"

#define STACK_TOP 0x1fc0000
#define SCENARIO 0x1fd0000
#define ENTRY 0x3000

.macro load register, value
        lis     \register, (\value)@h
        ori     \register, \register, (\value)@l
.endm

.macro block number, upper, lower
        load    %r3, \lower
        mtibatl \number, %r3
        mtdbatl \number, %r3
        load    %r3, \upper
        mtibatu \number, %r3
        mtdbatu \number, %r3
.endm

        .text
        .org 0x100
        .globl _start
_start:
        block   0, 0x000003ff, 0x00000002
        block   1, 0xfff0001f, 0xfff00002
        load    %r3, MSR_KERNEL | MSR_IP
        mtmsr   %r3
        isync

        load    %r1, STACK_TOP
        li      %r0, 0
        stwu    %r0, -16(%r1)
        load    %r3, SCENARIO
        lbz     %r3, 0(%r3)
        li      %r4, 0
        load    %r5, environment
        ba      ENTRY

environment:
        .long   variable, 0
variable:
        .asciz  "PROD=QEMU"

        .section .note.GNU-stack, "", @progbits
