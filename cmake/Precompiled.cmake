# Precompiled headers. The Windows headers and the standard library make up most of what
# the compiler reads for a unit under MinGW, so they are compiled once per build into the
# target vln_pch, and every C++ target of the project reuses that result. Only system
# headers go in: a change to the project's own headers rebuilds nothing extra, and a unit
# means the same with or without them (each still includes what it uses). Where a target's
# flags differ from vln_pch's, GCC reads the headers as text instead (-Winvalid-pch tells).
#   -DVLN_PCH=OFF builds without them.
option(VLN_PCH "Precompiled system headers for every C++ target" ON)

set(VLN_PCH_HEADERS
  <windows.h> <objbase.h> <oaidl.h> <oleauto.h>
  <algorithm> <cstdint> <cstring> <map> <memory> <mutex> <optional> <string> <string_view> <vector>)

# vln_precompile_all(): after every folder is added.
function(vln_precompile_all)
  if(NOT VLN_PCH)
    return()
  endif()
  add_library(vln_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/pch/vln_pch.cpp)
  target_precompile_headers(vln_pch PRIVATE ${VLN_PCH_HEADERS})
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    if(folder MATCHES "^/usr/")
      continue()  # GoogleTest
    endif()
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
         OR target STREQUAL "vln_pch")
        continue()
      endif()
      get_target_property(sources ${target} SOURCES)
      if(sources MATCHES "\\.(cpp|cxx|cc)(;|$)")
        target_precompile_headers(${target} REUSE_FROM vln_pch)
        # The C units (the type libraries' generated identifiers) stay as they are.
        foreach(source IN LISTS sources)
          if(source MATCHES "\\.c$")
            set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
          endif()
        endforeach()
      endif()
    endforeach()
  endwhile()
endfunction()
