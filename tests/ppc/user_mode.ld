/* Adds to the default script: keeps the firmware's statics together, so that they can be reset. */
SECTIONS {
  .firmware_statics : {
    firmware_statics_start = .;
    *libfirmware_archive.a:*(.data .data.* .sdata .sdata.* zor_profile .sbss .sbss.* .bss .bss.*)
    *libhost_port.a:*(.data .data.* .sdata .sdata.* .sbss .sbss.* .bss .bss.*)
    firmware_statics_end = .;
  }
}
INSERT AFTER .data;
