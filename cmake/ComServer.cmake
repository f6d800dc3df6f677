# vln_add_typelib(TARGET IDL [BARRIERS]): compiles IDL with the widl of the target
# architecture into <name>.tlb, <name>.h and <name>_i.c in the current binary folder, and
# makes them part of TARGET (the header's folder on its include path, the _i.c among its
# sources, the .tlb embedded by a resource script that includes it as
# `1 TYPELIB "<name>.tlb"`). With BARRIERS it also writes <name>Barriers.h: the
# com::Barrier of every dual interface of the header (common/com/Barrier.h).
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(VLN_WIDL x86_64-w64-mingw32-widl)
  set(VLN_WIDL_FLAGS --win64 -L/usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
else()
  set(VLN_WIDL i686-w64-mingw32-widl)
  set(VLN_WIDL_FLAGS --win32 -L/usr/lib/i386-linux-gnu/wine/i386-windows)
endif()
set(VLN_WIDL_INCLUDE /usr/include/wine/wine/windows)

function(vln_add_typelib target idl)
  cmake_parse_arguments(PARSE_ARGV 2 arg "BARRIERS" "" "")
  get_filename_component(name "${idl}" NAME_WE)
  get_filename_component(idl_path "${idl}" ABSOLUTE)
  set(out "${CMAKE_CURRENT_BINARY_DIR}")
  add_custom_command(
    OUTPUT "${out}/${name}.tlb" "${out}/${name}.h" "${out}/${name}_i.c"
    COMMAND ${VLN_WIDL} ${VLN_WIDL_FLAGS} -I${VLN_WIDL_INCLUDE}
            -t -T "${out}/${name}.tlb" -h -H "${out}/${name}.h" -u -U "${out}/${name}_i.c" "${idl_path}"
    DEPENDS "${idl_path}"
    COMMENT "widl ${name}.idl"
    VERBATIM)
  set(generated "${out}/${name}.tlb" "${out}/${name}.h" "${out}/${name}_i.c")
  if(arg_BARRIERS)
    set(generator "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/GenerateBarriers.cmake")
    add_custom_command(
      OUTPUT "${out}/${name}Barriers.h"
      COMMAND ${CMAKE_COMMAND} -DHEADER=${out}/${name}.h -DOUTPUT=${out}/${name}Barriers.h -P "${generator}"
      DEPENDS "${out}/${name}.h" "${generator}"
      COMMENT "barriers of ${name}.h"
      VERBATIM)
    list(APPEND generated "${out}/${name}Barriers.h")
  endif()
  add_custom_target(${target}_typelib DEPENDS ${generated})
  add_dependencies(${target} ${target}_typelib)
  target_sources(${target} PRIVATE "${out}/${name}_i.c")
  target_include_directories(${target} PUBLIC "${out}")
endfunction()

# vln_com_dll(TARGET NAME DEF): a COM server DLL, NAME.dll exporting what DEF lists (the
# Dll* entry points); see vln_dll.
function(vln_com_dll target name def)
  vln_dll(${target} ${name} ${def})
endfunction()
