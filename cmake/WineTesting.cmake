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
  # VLN_TEST_TIMEOUT: so that a driver can end its own waits, with a message, before
  # ctest ends it.
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT ${timeout}
                       ENVIRONMENT "VLN_WINE_RUN=${VLN_WINE_RUN};VLN_TEST_TIMEOUT=${timeout};${env}")
endfunction()

# A test with OWN_PREFIX runs in a fresh copy of the build's prefix with a wineserver of
# its own (testing/devices/in_own_prefix.py), the REGISTER servers registered there
# first: for tests that change what the whole prefix shares (COM ports, the default trace
# mailslot, registrations, regional settings), which can then run beside the others.
# vln_in_own_prefix(OUT NAME [dll ...] [MACHINE_STRING key name value ...]): the
# MACHINE_STRING values (under HKEY_LOCAL_MACHINE) are written into the copy before its
# wineserver starts, for settings read only when a program starts (the service manager's).
function(vln_in_own_prefix out name)
  cmake_parse_arguments(P "" "" "MACHINE_STRING" ${ARGN})
  set(command python3 ${VLN_TESTING_DIR}/devices/in_own_prefix.py ${name})
  foreach(dll IN LISTS P_UNPARSED_ARGUMENTS)
    list(APPEND command --register ${dll})
  endforeach()
  list(LENGTH P_MACHINE_STRING count)
  while(count GREATER 0)
    list(POP_FRONT P_MACHINE_STRING key value_name value)
    list(APPEND command --machine-string ${key} ${value_name} ${value})
    math(EXPR count "${count} - 3")
  endwhile()
  set(${out} ${command} -- PARENT_SCOPE)
endfunction()

# vln_add_gtest(NAME SOURCES ... [LIBS ...] [ENV ...] [WRAPPER cmd ...] [OWN_PREFIX]
#               [REGISTER dll ...] [MACHINE_STRING key name value ...])
# WRAPPER runs the test program through a Linux-side driver (e.g. one that starts
# stand-in servers first); the driver receives the emulator and program as its last
# arguments.
function(vln_add_gtest name)
  cmake_parse_arguments(T "OWN_PREFIX" "TIMEOUT" "SOURCES;LIBS;ENV;WRAPPER;REGISTER;MACHINE_STRING" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
  set(prefix_command)
  if(T_OWN_PREFIX)
    vln_in_own_prefix(prefix_command ${name} ${T_REGISTER} MACHINE_STRING ${T_MACHINE_STRING})
  endif()
  if(T_WRAPPER)
    add_test(NAME ${name} COMMAND ${prefix_command} ${T_WRAPPER} -- "${VLN_WINE_RUN}" $<TARGET_FILE:${name}>)
  elseif(T_OWN_PREFIX)
    add_test(NAME ${name} COMMAND ${prefix_command} "${VLN_WINE_RUN}" $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  vln_wine_test_properties(${name} "${T_TIMEOUT}" "${T_ENV}")
endfunction()

# vln_add_script_test(NAME COMMAND ... [ENV ...] [OWN_PREFIX] [REGISTER dll ...]): a
# Linux-side test (Python driver, script host run) that needs the Wine rig.
function(vln_add_script_test name)
  cmake_parse_arguments(T "OWN_PREFIX" "TIMEOUT" "COMMAND;ENV;REGISTER" ${ARGN})
  set(prefix_command)
  if(T_OWN_PREFIX)
    vln_in_own_prefix(prefix_command ${name} ${T_REGISTER})
  endif()
  add_test(NAME ${name} COMMAND ${prefix_command} ${T_COMMAND})
  vln_wine_test_properties(${name} "${T_TIMEOUT}" "${T_ENV}")
endfunction()

# Every deliverable is built in both builds, and its tests too, so that the tests of
# the x86 deliverables can run where the kernel cannot execute 32-bit programs. Where
# both builds' tests run (the test command on such a machine), each deliverable's tests
# are built and run only in the builds of the architectures it ships for:
# VLN_OTHER_ARCH_TESTS=OFF.
option(VLN_OTHER_ARCH_TESTS "Tests of deliverables that ship for the other architecture only" ON)

# vln_deliverable_tests(ARCH...): the tests folder of the current deliverable, whose
# deliverables ship for the given architectures (x86, x64).
macro(vln_deliverable_tests)
  set(vln_ships_for ${ARGN})
  if(VLN_OTHER_ARCH_TESTS OR VLN_ARCH IN_LIST vln_ships_for)
    add_subdirectory(tests)
  endif()
endmacro()

# The rig starts Wine's desktop process itself and keeps it, so that no test's program
# hands its pipes to it (in a prefix of its own: it restarts the rig there both ways).
vln_add_script_test(wine_rig_desktop TIMEOUT 300 OWN_PREFIX
  COMMAND python3 ${VLN_TESTING_DIR}/wine/desktop_test.py)

# The rig's Windows programs run with a fixed address layout (see wine-run.in); skipped
# where the kernel refuses one.
vln_add_script_test(wine_rig_layout TIMEOUT 120 OWN_PREFIX
  COMMAND python3 ${VLN_TESTING_DIR}/wine/layout_test.py)
set_tests_properties(wine_rig_layout PROPERTIES SKIP_RETURN_CODE 77)
