# CheckLayering.cmake run on small projects written here, each with the report it must give. Each
# project is configured (without a compiler: its targets are custom targets with SOURCES), so the
# targets and their sources come from LayeringTargets.cmake as in the real build.
#   cmake -DCHECK=<CheckLayering.cmake> -DLISTING=<LayeringTargets.cmake> -DGENERATOR=<generator>
#         -DMAKE_PROGRAM=<its build tool> -DWORK=<scratch folder> -P CheckLayeringTest.cmake
cmake_minimum_required(VERSION 3.25)

set(failures "")

# The project every case starts from: <folder>|<target>|<sources relative to the folder>. Every
# listed file is written, and beside each .cpp the header of its stem; platform/Controls.h is a
# header without a .cpp, so its target names it.
set(base_targets
  "platform|quillmoor_platform|SysUtils.cpp Controls.h"
  "platform|quillmoor_platform_qt|qt/Canvas.cpp"
  "platform|quillmoor_platform_widgets|WidgetsForms.cpp"
  "engine|quillmoor_engine|UPrint.cpp"
  "frontend|quillmoor_frontend_main|main.cpp"
  "frontend|vexmo|vexmo.cpp"
  "tests/support|quillmoor_test_support|Fake.cpp"
  "tests/engine|engine_tests|PrintEngineTest.cpp"
  "bench|engine_bench|engine_bench.cpp")
set(base_rows
  "quillmoor_platform"
  "quillmoor_platform_qt quillmoor_platform"
  "quillmoor_platform_widgets quillmoor_platform"
  "quillmoor_engine quillmoor_platform"
  "quillmoor_frontend_main quillmoor_engine quillmoor_platform_widgets quillmoor_platform"
  "vexmo quillmoor_frontend_main quillmoor_engine quillmoor_platform"
  "tests/ ALL"
  "bench/ ALL")

# layering_case(<name> PASS|FAIL
#   [TARGETS <folder>|<target>|<sources>...]  targets besides those of the base
#   [ROWS <row>...]                           rows besides those of the base
#   [LINES <file>|<line>...]                  lines appended to files (written if missing)
#   EXPECT <text>...)                         what the output must hold
# A failing case must report exactly one line for each EXPECT text, so that nothing else is found.
function(layering_case name expected)
  cmake_parse_arguments(ARG "" "" "TARGETS;ROWS;LINES;EXPECT" ${ARGN})
  set(root "${WORK}/${name}")
  file(REMOVE_RECURSE "${root}")

  set(folders "")
  foreach(described IN LISTS base_targets ARG_TARGETS)
    string(REPLACE "|" ";" described "${described}")
    list(GET described 0 folder)
    list(GET described 1 target)
    list(GET described 2 sources)
    file(APPEND "${root}/${folder}/CMakeLists.txt" "add_custom_target(${target} SOURCES ${sources})\n")
    list(APPEND folders "${folder}")
    string(REPLACE " " ";" sources "${sources}")
    foreach(source IN LISTS sources)
      file(APPEND "${root}/${folder}/${source}" "")
      if(source MATCHES "\\.cpp$")
        string(REGEX REPLACE "\\.cpp$" ".h" header "${source}")
        file(APPEND "${root}/${folder}/${header}" "")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES folders)
  list(TRANSFORM folders PREPEND "add_subdirectory(")
  list(TRANSFORM folders APPEND ")")
  list(JOIN folders "\n" add_folders)
  file(WRITE "${root}/CMakeLists.txt"
    "cmake_minimum_required(VERSION 3.25)\n"
    "project(LayeringCase NONE)\n"
    "include([[${LISTING}]])\n"
    "quillmoor_layering_targets(\${CMAKE_BINARY_DIR}/LayeringTargets.cmake)\n"
    "${add_folders}\n")

  set(table "")
  foreach(row IN LISTS base_rows ARG_ROWS)
    string(APPEND table "layering_row(${row})\n")
  endforeach()
  file(WRITE "${root}/LayeringTable.cmake" "${table}")

  foreach(entry IN LISTS ARG_LINES)
    string(FIND "${entry}" "|" bar)
    string(SUBSTRING "${entry}" 0 ${bar} path)
    math(EXPR after "${bar} + 1")
    string(SUBSTRING "${entry}" ${after} -1 line)
    file(APPEND "${root}/${path}" "${line}\n")
  endforeach()

  # The build tree lies inside the source tree, as build/ does in a checkout.
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${root}" -B "${root}/build" -G "${GENERATOR}"
                    "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    string(APPEND failures "${name}: the case's project does not configure:\n${output}\n")
    set(failures "${failures}" PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${root} -DBINARY=${root}/build
                    -DTARGETS=${root}/build/LayeringTargets.cmake
                    -DTABLE=${root}/LayeringTable.cmake -P "${CHECK}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)

  if(expected STREQUAL "PASS" AND NOT result EQUAL 0)
    string(APPEND failures "${name}: expected to pass, failed with\n${output}\n")
  elseif(expected STREQUAL "FAIL" AND result EQUAL 0)
    string(APPEND failures "${name}: expected to fail, passed with\n${output}\n")
  else()
    foreach(text IN LISTS ARG_EXPECT)
      string(FIND "${output}" "${text}" at)
      if(at LESS 0)
        string(APPEND failures "${name}: the output lacks\n  ${text}\nin\n${output}\n")
      endif()
    endforeach()
    if(expected STREQUAL "FAIL")
      string(FIND "${output}" "CMake Error at" end)
      string(SUBSTRING "${output}" 0 ${end} report)
      string(REGEX MATCHALL "[^\n]+" reported "${report}")
      list(LENGTH reported reported_count)
      list(LENGTH ARG_EXPECT expected_count)
      if(NOT reported_count EQUAL expected_count)
        string(APPEND failures "${name}: ${reported_count} lines reported, ${expected_count} "
                               "expected:\n${output}\n")
      endif()
    endif()
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# Own headers, downward includes, files outside the tree, tests on anything. A ".." that stays
# within what a target may include is no offence, and a quoted include is looked up beside the
# file before the root: the root's main.h belongs to no target and is never reached.
layering_case(allowed_includes PASS
  LINES
    [[engine/UPrint.cpp|#include "UPrint.h"]]
    [[engine/UPrint.cpp|#include "../engine/UPrint.h"]]
    [[engine/UPrint.h|#include "platform/SysUtils.h"]]
    [[engine/UPrint.h|  #  include <platform/Controls.h>  // header only, listed]]
    [[engine/UPrint.cpp|#include <vector>]]
    [[engine/UPrint.cpp|#include "ui_UPrint.h"]]
    [[platform/qt/Canvas.cpp|#include "Canvas.h"]]
    [[platform/qt/Canvas.cpp|#include "../SysUtils.h"]]
    [[frontend/main.cpp|#include "../engine/UPrint.h"]]
    [[frontend/main.cpp|#include "platform/WidgetsForms.h"]]
    [[frontend/main.cpp|#include "main.h"]]
    [[main.h|#include <vector>]]
    [[frontend/vexmo.cpp|#include "frontend/main.h"]]
    [[tests/engine/PrintEngineTest.cpp|#include "frontend/main.h"]]
    [[tests/engine/PrintEngineTest.cpp|#include "tests/support/Fake.h"]]
    [[bench/engine_bench.cpp|#include "tests/support/Fake.h"]]
  EXPECT "files of these targets include only what they may")

# The same header reached through "." and "..", quoted and in angle brackets.
layering_case(dot_segments_into_frontend FAIL
  LINES
    [[engine/UPrint.cpp|#include "platform/SysUtils.h"]]
    [[engine/UPrint.cpp|#include "engine/../frontend/main.h"]]
    [[engine/UPrint.cpp|#include "./../frontend/main.h"]]
    [[engine/UPrint.h|#include <platform/./../frontend//main.h>]]
    [[engine/UPrint.h|#include "../frontend/main.h"]]
  EXPECT
    [[engine/UPrint.cpp:2: #include "engine/../frontend/main.h" resolves to frontend/main.h, a header of quillmoor_frontend_main, but quillmoor_engine may include only its own headers and those of quillmoor_platform]]
    [[engine/UPrint.cpp:3: #include "./../frontend/main.h" resolves to frontend/main.h]]
    [[engine/UPrint.h:1: #include <platform/./../frontend//main.h> resolves to frontend/main.h]]
    [[engine/UPrint.h:2: #include "../frontend/main.h" resolves to frontend/main.h]])

# Targets of one folder: the widget-free platform target may not include the widgets' header that
# lies beside it, neither may a file in a subfolder reach it; downward stays allowed.
layering_case(relative_include_into_other_target FAIL
  LINES
    [[platform/SysUtils.cpp|#include "WidgetsForms.h"]]
    [[platform/qt/Canvas.h|#include "../WidgetsForms.h"]]
    [[platform/WidgetsForms.cpp|#include "SysUtils.h"]]
  EXPECT
    [[platform/SysUtils.cpp:1: #include "WidgetsForms.h" resolves to platform/WidgetsForms.h, a header of quillmoor_platform_widgets, but quillmoor_platform may include only its own headers]]
    [[platform/qt/Canvas.h:1: #include "../WidgetsForms.h" resolves to platform/WidgetsForms.h, a header of quillmoor_platform_widgets, but quillmoor_platform_qt may include only its own headers and those of quillmoor_platform]])

# Upward includes as written from the root, every offence listed: a program on test support, the
# platform on the engine.
layering_case(upward_includes FAIL
  LINES
    [[frontend/vexmo.cpp|#include "tests/support/Fake.h"]]
    [[platform/qt/Canvas.h|#include  <engine/UPrint.h>]]
    [[platform/SysUtils.cpp| # include "engine/UPrint.h"]]
  EXPECT
    [[frontend/vexmo.cpp:1: #include "tests/support/Fake.h" is a header of quillmoor_test_support, but vexmo may include only its own headers and those of quillmoor_frontend_main, quillmoor_engine, quillmoor_platform]]
    [[platform/qt/Canvas.h:1: #include <engine/UPrint.h> is a header of quillmoor_engine, but quillmoor_platform_qt may include only]]
    [[platform/SysUtils.cpp:1: #include "engine/UPrint.h" is a header of quillmoor_engine, but quillmoor_platform may include only its own headers]])

# Files no target claims: a header without a .cpp that is included, one that nobody includes, and
# a .cpp that nothing compiles. Their includes are not judged, as no row holds for them.
layering_case(files_of_no_target FAIL
  LINES
    [[engine/UPrint.cpp|#include "platform/DevMode.h"]]
    [[platform/DevMode.h|#include "frontend/main.h"]]
    [[platform/Unused.h|#include <vector>]]
    [[engine/Stray.cpp|#include "engine/UPrint.h"]]
  EXPECT
    [[platform/DevMode.h belongs to no target (included by engine/UPrint.cpp): no target compiles platform/DevMode.cpp, so the header must be in the SOURCES of the target it belongs to. Add it there in platform/CMakeLists.txt]]
    [[platform/Unused.h belongs to no target: no target compiles platform/Unused.cpp]]
    [[engine/Stray.cpp is compiled by no target: add it to the sources of a target in engine/CMakeLists.txt, or remove it]])

layering_case(leaving_the_source_tree FAIL
  LINES
    [[engine/UPrint.cpp|#include "../../outside.h"]]
    [[platform/qt/Canvas.cpp|#include <../outside.h>]]
  EXPECT
    [[engine/UPrint.cpp:1: #include "../../outside.h" leads out of the source tree (to ../outside.h)]]
    [[platform/qt/Canvas.cpp:1: #include <../outside.h> leads out of the source tree (to ../outside.h)]])

# A target without a row, in a folder of its own or beside others, is named once, not for each of
# its includes; a row must name targets of the build.
layering_case(table_and_targets_disagree FAIL
  TARGETS "gallery|quillmoor_gallery|Gallery.cpp" "frontend|quillmoor_frontend_parts|FormRgn.cpp"
  ROWS "quillmoor_pdf quillmoor_platform" "quillmoor_printing quillmoor_platfrom"
  LINES
    [[gallery/Gallery.cpp|#include "frontend/main.h"]]
    [[frontend/FormRgn.cpp|#include "frontend/main.h"]]
    [[frontend/FormRgn.h|#include "platform/WidgetsForms.h"]]
  EXPECT
    "quillmoor_gallery (gallery/CMakeLists.txt) has sources and no row in the layering table: add layering_row(quillmoor_gallery <the targets whose headers it includes>) to LayeringTable.cmake"
    "quillmoor_frontend_parts (frontend/CMakeLists.txt) has sources and no row in the layering table"
    "LayeringTable.cmake has a row for quillmoor_pdf, which is no target of the build"
    "LayeringTable.cmake has a row for quillmoor_printing, which is no target of the build"
    "LayeringTable.cmake: the row of quillmoor_printing names quillmoor_platfrom, which is no target of the build")

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
