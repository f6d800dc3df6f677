# cmake -DHEADER=<widl header> -DOUTPUT=<barriers header> -P GenerateBarriers.cmake
#
# Writes, for every dual interface (one derived from IDispatch) that the MIDL header
# declares for C++, the specialization of com::Barrier (common/com/Barrier.h) whose every
# member forwards to the object inside the barrier's guard. An interface member that the
# header declares and this script missed leaves the barrier abstract, which does not
# compile: no member can slip past it.
cmake_minimum_required(VERSION 3.20)

file(READ "${HEADER}" header)
# Semicolons would split CMake's lists of matches: a control character stands in for them.
string(ASCII 1 semicolon)
string(REPLACE ";" "${semicolon}" header "${header}")
# One match per interface: MIDL_INTERFACE("...") NAME : public IDispatch { ... };
string(REGEX MATCHALL "MIDL_INTERFACE\\(\"[^\"]*\"\\)\n[A-Za-z0-9_]+ : public IDispatch\n{[^}]*\n}${semicolon}"
       interfaces "${header}")

get_filename_component(header_name "${HEADER}" NAME)
set(out "// Generated from ${header_name} by cmake/GenerateBarriers.cmake: do not edit.\n")
string(APPEND out "#pragma once\n\n#include <com/Barrier.h>\n\nnamespace com {\n")
foreach(block IN LISTS interfaces)
  string(REGEX MATCH "\n([A-Za-z0-9_]+) : public IDispatch" _ "${block}")
  set(interface "${CMAKE_MATCH_1}")
  string(APPEND out "\ntemplate <class Owner>\n"
                    "class Barrier<${interface}, Owner> final : public BarrierBase<${interface}, Owner> {\n")
  string(APPEND out "public:\n    using BarrierBase<${interface}, Owner>::BarrierBase;\n")
  # A member's declaration holds no semicolon but at its end.
  string(REGEX MATCHALL "virtual HRESULT STDMETHODCALLTYPE [A-Za-z0-9_]+\\([^${semicolon}]*\\) = 0${semicolon}" members
         "${block}")
  foreach(member IN LISTS members)
    string(REGEX MATCH "STDMETHODCALLTYPE ([A-Za-z0-9_]+)\\(([^${semicolon}]*)\\) = 0" _ "${member}")
    set(name "${CMAKE_MATCH_1}")
    set(parameters "${CMAKE_MATCH_2}")
    string(REGEX REPLACE "[ \n]+" " " parameters "${parameters}")
    string(STRIP "${parameters}" parameters)
    # Default arguments stay with the interface; an override does not repeat them.
    string(REGEX REPLACE " = [^,]*" "" parameters "${parameters}")
    # The arguments: the last word of each parameter.
    set(arguments "")
    if(NOT parameters STREQUAL "")
      string(REPLACE "," ";" parameter_list "${parameters}")
      foreach(parameter IN LISTS parameter_list)
        string(REGEX MATCH "([A-Za-z0-9_]+)$" _ "${parameter}")
        list(APPEND arguments "${CMAKE_MATCH_1}")
      endforeach()
    endif()
    list(JOIN arguments ", " arguments)
    string(APPEND out "    HRESULT STDMETHODCALLTYPE ${name}(${parameters}) override {\n")
    string(APPEND out "        return this->Guard([&] { return this->Target()->${name}(${arguments}); });\n    }\n")
  endforeach()
  string(APPEND out "};\n")
endforeach()
string(APPEND out "\n}  // namespace com\n")

file(WRITE "${OUTPUT}" "${out}")
