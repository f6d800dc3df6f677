# vln_dll(TARGET NAME DEF): names the DLL file NAME.dll and exports what DEF lists; on
# i686 the undecorated names of the .def file match the stdcall entry points. For DLLs
# that a host loads by their exports (the cluster resource library, stand-ins of
# platform DLLs); COM servers use vln_com_dll.
function(vln_dll target name def)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME "${name}")
  target_sources(${target} PRIVATE "${def}")
  if(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    target_link_options(${target} PRIVATE -Wl,--enable-stdcall-fixup)
  endif()
endfunction()
