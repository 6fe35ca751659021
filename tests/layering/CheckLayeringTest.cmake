# CheckLayering.cmake run on small trees written here, each with the outcome it must give.
#   cmake -DCHECK=<CheckLayering.cmake> -DWORK=<scratch folder> -P CheckLayeringTest.cmake
cmake_minimum_required(VERSION 3.25)

set(failures "")

# layering_case(<name> PASS|FAIL <regex the output must match, or "">
#               <file>|<what it includes>...)
# Every top-level folder of the listed files gets a CMakeLists.txt, so it is a layer.
function(layering_case name expected pattern)
  set(root "${WORK}/${name}")
  file(REMOVE_RECURSE "${root}")
  foreach(entry IN LISTS ARGN)
    string(FIND "${entry}" "|" bar)
    string(SUBSTRING "${entry}" 0 ${bar} path)
    math(EXPR after "${bar} + 1")
    string(SUBSTRING "${entry}" ${after} -1 included)
    file(APPEND "${root}/${path}" "#include ${included}\n")
    string(REGEX REPLACE "/.*" "" top "${path}")
    file(TOUCH "${root}/${top}/CMakeLists.txt")
  endforeach()
  execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${root} -P "${CHECK}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(expected STREQUAL "PASS" AND NOT result EQUAL 0)
    string(APPEND failures "${name}: expected to pass, failed with\n${output}\n")
  elseif(expected STREQUAL "FAIL" AND result EQUAL 0)
    string(APPEND failures "${name}: expected to fail, passed with\n${output}\n")
  elseif(NOT pattern STREQUAL "" AND NOT output MATCHES "${pattern}")
    string(APPEND failures "${name}: output does not match '${pattern}':\n${output}\n")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

layering_case(downward_and_own_folder PASS "Layers checked"
  [[engine/UPrint.cpp|"platform/SysUtils.h"]]
  [[engine/UPrint.cpp|"engine/UPrint.h"]]
  [[engine/core/Layout.h|"settings/PrintOptions.h"]]
  [[frontend/main.cpp|<jobs/PrintJobs.h>]]
  [[platform/Printers.cpp|"Printers.h"]]
  [[printer/KwPrinterSetupDialog.h|"ui_printerSetup.h"]]
  [[tests/support/Fake.h|"frontend/main.h"]]
  [[bench/engine_bench.cpp|"tests/support/Fake.h"]])

layering_case(engine_on_frontend FAIL
  "engine/UPrint.cpp includes frontend/main.h: engine may include only engine, platform, printer, settings\n"
  [[engine/UPrint.cpp|"platform/SysUtils.h"]]
  [[engine/UPrint.cpp|"frontend/main.h"]])

# Spacing, angle brackets and files in subfolders: all found, and every offence is listed.
layering_case(platform_on_anything FAIL
  "platform/Spooler.cpp includes printer/KwPrinters.h: platform may include only platform\n.*platform/qt/Canvas.h includes engine/UPrint.h"
  [[platform/qt/Canvas.h|  <engine/UPrint.h>]]
  [[platform/Spooler.cpp| "printer/KwPrinters.h"]])

layering_case(relative_path_upward FAIL "jobs/PrintJobs.cpp includes frontend/main.h"
  [[jobs/PrintJobs.cpp|"../frontend/main.h"]])

layering_case(program_on_test_support FAIL "regtool/main.cpp includes tests/support/Fake.h"
  [[regtool/main.cpp|"tests/support/Fake.h"]])

layering_case(folder_without_row FAIL "gallery/ is a folder of the build with no row"
  [[gallery/Gallery.cpp|"platform/SysUtils.h"]])

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
