# Tests are Windows programs run under Wine through CMake's cross-compiling emulator,
# in a Wine prefix that belongs to this build folder. The "wine" fixture starts a
# persistent wineserver (and an Xvfb display for window tests) before the first test
# and stops both after the last one, whatever happened in between.
enable_testing()

set(VLN_WINE_PREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix of this build's tests")
set(VLN_TESTING_DIR "${PROJECT_SOURCE_DIR}/testing")

configure_file("${VLN_TESTING_DIR}/wine/wine-run.in" "${CMAKE_BINARY_DIR}/wine-run" @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(VLN_WINE_RUN "${CMAKE_BINARY_DIR}/wine-run")
set(CMAKE_CROSSCOMPILING_EMULATOR "${VLN_WINE_RUN}")

add_test(NAME wine_rig_start COMMAND "${VLN_TESTING_DIR}/wine/rig.sh" start "${VLN_WINE_RUN}")
add_test(NAME wine_rig_stop COMMAND "${VLN_TESTING_DIR}/wine/rig.sh" stop "${VLN_WINE_RUN}")
set_tests_properties(wine_rig_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
set_tests_properties(wine_rig_stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)

# GoogleTest, cross-built with the project's compiler.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)

# Every Wine test needs the rig, a time-out (300 s unless given) and the wine-run path.
function(vln_wine_test_properties name timeout env)
  if(NOT timeout)
    set(timeout 300)
  endif()
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT ${timeout}
                       ENVIRONMENT "VLN_WINE_RUN=${VLN_WINE_RUN};${env}")
endfunction()

# vln_add_gtest(NAME SOURCES ... [LIBS ...] [ENV ...] [WRAPPER cmd ...])
# WRAPPER runs the test program through a Linux-side driver (e.g. one that starts
# stand-in servers first); the driver receives the emulator and program as its last
# arguments.
function(vln_add_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;ENV;WRAPPER" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
  if(T_WRAPPER)
    add_test(NAME ${name} COMMAND ${T_WRAPPER} -- "${VLN_WINE_RUN}" $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  vln_wine_test_properties(${name} "${T_TIMEOUT}" "${T_ENV}")
endfunction()

# vln_add_script_test(NAME COMMAND ... [ENV ...]): a Linux-side test (Python driver,
# script host run) that needs the Wine rig.
function(vln_add_script_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "COMMAND;ENV" ${ARGN})
  add_test(NAME ${name} COMMAND ${T_COMMAND})
  vln_wine_test_properties(${name} "${T_TIMEOUT}" "${T_ENV}")
endfunction()
