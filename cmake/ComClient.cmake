# vln_client_header(TARGET IDL): compiles only the C++ header of another library's IDL
# (into <binary dir>/client/<name>.h, on TARGET's include path), for code that creates
# that library's classes through COM at run time and links nothing of it. The GUIDs
# come from the header's DEFINE_GUID lines in one source file that includes
# <initguid.h> first.
function(vln_client_header target idl)
  get_filename_component(name "${idl}" NAME_WE)
  get_filename_component(idl_path "${idl}" ABSOLUTE)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/client")
  file(MAKE_DIRECTORY "${out}")
  add_custom_command(
    OUTPUT "${out}/${name}.h"
    COMMAND ${VLN_WIDL} ${VLN_WIDL_FLAGS} -I${VLN_WIDL_INCLUDE} -h -H "${out}/${name}.h" "${idl_path}"
    DEPENDS "${idl_path}"
    COMMENT "widl ${name}.idl (client header)"
    VERBATIM)
  add_custom_target(${target}_${name}_client DEPENDS "${out}/${name}.h")
  add_dependencies(${target} ${target}_${name}_client)
  target_include_directories(${target} PUBLIC "${out}")
endfunction()
