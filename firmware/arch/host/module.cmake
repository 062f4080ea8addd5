zor_sources(port_sources ${CMAKE_CURRENT_LIST_DIR})
add_library(port OBJECT ${port_sources})
target_link_libraries(port PRIVATE firmware_options)
set(objects $<TARGET_OBJECTS:firmware> $<TARGET_OBJECTS:port>)

# A unique symbol would keep a module loaded, and its statics alive, across a reset.
target_compile_options(firmware_options INTERFACE
  -fPIC -fno-semantic-interposition -fno-omit-frame-pointer
  $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)

# The host module, which exports its entry and nothing else.
set(exports ${CMAKE_CURRENT_LIST_DIR}/exports.map)
add_library(zor-fc MODULE ${objects})
set_target_properties(zor-fc PROPERTIES PREFIX "" LINK_DEPENDS ${exports})
target_link_options(zor-fc PRIVATE -Wl,--version-script=${exports} -Wl,--no-undefined)

# The same objects with every symbol visible, for tests and benchmarks to call.
add_library(zor-firmware SHARED EXCLUDE_FROM_ALL ${objects})
target_include_directories(zor-firmware INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_options(zor-firmware PRIVATE -Wl,-Bsymbolic -Wl,-z,now -Wl,--no-undefined)
