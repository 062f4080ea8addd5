set(ppc ${CMAKE_CURRENT_LIST_DIR})
zor_sources(port_sources ${ppc})
add_library(port OBJECT ${port_sources} ${ppc}/switch.S ${ppc}/vectors.S)
target_link_libraries(port PRIVATE firmware_options)

# Address 0 is RAM, and nothing ever unwinds a stack.
target_compile_options(firmware_options INTERFACE
  -fno-delete-null-pointer-checks -fno-asynchronous-unwind-tables --param=min-pagesize=0)

# An exception handler saves no floating-point registers, so the compiler must not borrow them
# there. The functions that pass a variable argument list on have to keep them.
set(handler_sources ${sources})
list(FILTER handler_sources INCLUDE REGEX
  "/firmware/(kernel/[a-z_]+|board/(pins|watchdog|interrupt_controller)).cc$")
list(FILTER handler_sources EXCLUDE REGEX "/(console|panic|trace|[a-z]+_print).cc$")
set_source_files_properties(${handler_sources} ${port_sources} PROPERTIES
  COMPILE_OPTIONS "-msoft-float;-mno-gnu-attribute")
set_property(SOURCE ${ppc}/runtime.cc APPEND PROPERTY
  COMPILE_OPTIONS -ffreestanding -fno-tree-loop-distribute-patterns)

add_library(bare_metal INTERFACE)
target_link_libraries(bare_metal INTERFACE gcc)
target_link_options(bare_metal INTERFACE -nostdlib -static -T${ppc}/image.ld -Wl,--build-id=none
  -Wl,--defsym=board_memory=${ZOR_BOARD_MEMORY},--defsym=run_time_budget=${ZOR_RUN_TIME_BUDGET})
set_target_properties(bare_metal PROPERTIES INTERFACE_LINK_DEPENDS ${ppc}/image.ld)

add_executable(zor-fc.elf $<TARGET_OBJECTS:firmware> $<TARGET_OBJECTS:port>)
target_link_libraries(zor-fc.elf PRIVATE bare_metal)
