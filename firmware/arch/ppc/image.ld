/* The board image. The boot loader puts it at address 0 and jumps to boot_entry. */

OUTPUT_ARCH(powerpc:common)
ENTRY(boot_entry)

PHDRS {
  code PT_LOAD FLAGS(5);
  data PT_LOAD FLAGS(6);
}

SECTIONS {
  .vectors 0 : { KEEP(*(.vectors)) } :code

  .text 0x3000 : {
    KEEP(*(.text.entry))
    *(.text .text.*)
  } :code

  .rodata : {
    *(.rodata .rodata.* .sdata2 .sdata2.* .got2)
    . = ALIGN(4);
    constructors_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*) .init_array))
    constructors_end = .;
  } :code

  .data ALIGN(4096) : {
    *(.data .data.* .sdata .sdata.* .got .plt)
    . = ALIGN(8);
    profile_start = .;
    KEEP(*(zor_profile))
    profile_end = .;
  } :data

  .bss ALIGN(32) : {
    bss_start = .;
    *(.sbss .sbss.* .bss .bss.* COMMON)
    . = ALIGN(4);
    bss_end = .;
  } :data

  /DISCARD/ : { *(.eh_frame .comment .note .note.*) }
}

/* The build gives both figures. The page allocator gets what lies above the image. */
ASSERT(bss_end + run_time_budget <= board_memory, "the image leaves too little for stacks and pools")
