# The include check against small trees made from the real library list: a tree whose includes
# stay within the libraries passes; an include of a folder above, a planner reading the session
# tree, an include without its folder and a library list whose links form a cycle each fail the
# check with the reason. Run as
# `cmake -DKORRIN_SOURCE_DIR=<checkout> -DWORK=<empty folder> -P check_includes_test.cmake`.
cmake_minimum_required(VERSION 3.20)

set(failures)

# A tree holding the check and the library list (edited by the case), and the given files.
function(run_case name edit_list expect_ok expect_text)
  set(root ${WORK}/${name})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/cmake)
  file(COPY ${KORRIN_SOURCE_DIR}/cmake/check_includes.cmake DESTINATION ${root}/cmake)
  file(READ ${KORRIN_SOURCE_DIR}/cmake/libraries.cmake libraries)
  if(edit_list)
    string(APPEND libraries "\n${edit_list}\n")
  endif()
  file(WRITE ${root}/cmake/libraries.cmake "${libraries}")
  foreach(entry ${ARGN})
    string(REPLACE "=" ";" parts "${entry}")
    list(GET parts 0 path)
    list(GET parts 1 text)
    string(REPLACE "|" "\n" text "${text}")
    file(WRITE ${root}/${path} "${text}\n")
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -DKORRIN_SOURCE_DIR=${root} -P
                          ${root}/cmake/check_includes.cmake
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(all "${out}${err}")
  if(expect_ok AND NOT rc EQUAL 0)
    set(failures "${failures}\n${name}: the check failed where it must pass:\n${all}" PARENT_SCOPE)
  elseif(NOT expect_ok AND rc EQUAL 0)
    set(failures "${failures}\n${name}: the check passed where it must fail" PARENT_SCOPE)
  elseif(NOT expect_ok)
    string(FIND "${all}" "${expect_text}" at)
    if(at LESS 0)
      set(failures "${failures}\n${name}: the check failed without \"${expect_text}\":\n${all}"
          PARENT_SCOPE)
    endif()
  endif()
endfunction()

set(base
    "src/runtime/ptx_compat.h=#pragma once"
    "src/session/ptx_ptxtree.h=#pragma once|#include \"runtime/ptx_compat.h\""
    "src/driver/ptx_cli.h=#pragma once|#include \"session/ptx_ptxtree.h\"")

run_case(within_the_layers "" TRUE "" ${base})
run_case(an_upward_include "" FALSE
         "src/session/ptx_sessread.h: includes \"driver/ptx_cli.h\" of korrin_driver, which korrin_session does not link"
         ${base} "src/session/ptx_sessread.h=#pragma once|#include \"driver/ptx_cli.h\"")
run_case(a_planner_reading_the_session "" FALSE
         "a planner includes \"session/ptx_ptxtree.h\""
         ${base} "src/mix/ptx_mmmix.cpp=#include \"session/ptx_ptxtree.h\"")
run_case(an_include_without_its_folder "" FALSE
         "\"ptx_ptxtree.h\" must name its folder (\"session/ptx_ptxtree.h\")"
         ${base} "src/session/ptx_sessread.h=#include \"ptx_ptxtree.h\"")
run_case(a_cycle_of_links "set(KORRIN_LIB_record_LINKS runtime session)" FALSE
         "korrin_record links korrin_session, listed after it: the links would form a cycle" ${base})
run_case(a_folder_of_no_library "" FALSE "src/extra/ belongs to no library"
         ${base} "src/extra/ptx_thing.h=#pragma once")

if(failures)
  message(FATAL_ERROR "The include check did not hold:${failures}")
endif()
message(STATUS "the include check holds in every case")
