# vln_add_inproc_server(NAME CORE): the in-process COM server NAME.dll from its static
# core library CORE (classes and the type library of NAME.idl), Module.cpp, NAME.rc and
# NAME.def in the current source folder; the .rc embeds the core's NAME.tlb.
function(vln_add_inproc_server name core)
  set(rc ${CMAKE_CURRENT_SOURCE_DIR}/${name}.rc)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${name}.tlb)
  add_library(${name} SHARED Module.cpp ${rc})
  vln_com_dll(${name} ${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.def)
  target_link_libraries(${name} PRIVATE ${core})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
  set_property(TARGET ${name} APPEND PROPERTY LINK_OPTIONS -Wl,--no-undefined)
endfunction()
