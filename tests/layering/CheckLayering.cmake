# Every target sees the whole source tree (the root is a public include path), so nothing but this
# check keeps a folder from including the headers of a folder above it.
#   cmake -DROOT=<source tree> -P CheckLayering.cmake
# A top-level folder with a CMakeLists.txt is a layer; each must have a row in the table below.
# An include names a layer by its first path component ("engine/UPrint.h", <engine/UPrint.h>),
# or by where a relative path ("../engine/UPrint.h") leads from the including file.

cmake_minimum_required(VERSION 3.25)

# The table: a layer, then the layers whose headers it may include besides its own; ALL for any.
set(layer_rows
  "platform"
  "textinput platform"
  "printer platform"
  "settings platform printer"
  "engine platform printer settings"
  "jobs platform textinput printer settings engine"
  "preview platform textinput printer settings engine jobs"
  "frontend platform textinput printer settings engine jobs preview"
  "regtool platform"
  "resources"
  "tests ALL"
  "bench ALL")

if(NOT IS_DIRECTORY "${ROOT}")
  message(FATAL_ERROR "ROOT (${ROOT}) is not a folder")
endif()

set(layers "")
foreach(row IN LISTS layer_rows)
  string(REPLACE " " ";" row "${row}")
  list(POP_FRONT row layer)
  list(APPEND layers ${layer})
  set(may_use_${layer} ${row})
endforeach()

set(failures "")
file(GLOB children RELATIVE "${ROOT}" "${ROOT}/*")
list(SORT children)
set(scanned "")
foreach(child IN LISTS children)
  # Build trees and other folders without a CMakeLists.txt are no layer.
  if(NOT EXISTS "${ROOT}/${child}/CMakeLists.txt" OR child MATCHES "^\\.")
    continue()
  endif()
  if(NOT child IN_LIST layers)
    string(APPEND failures "${child}/ is a folder of the build with no row in the layer table\n")
    continue()
  endif()
  list(APPEND scanned ${child})
endforeach()

foreach(layer IN LISTS scanned)
  if("ALL" IN_LIST may_use_${layer})
    continue()
  endif()
  file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE "${ROOT}"
       "${ROOT}/${layer}/*.h" "${ROOT}/${layer}/*.hpp" "${ROOT}/${layer}/*.cpp"
       "${ROOT}/${layer}/*.cc")
  list(SORT sources)
  foreach(source IN LISTS sources)
    file(STRINGS "${ROOT}/${source}" include_lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    get_filename_component(source_dir "${ROOT}/${source}" DIRECTORY)
    foreach(line IN LISTS include_lines)
      if(NOT line MATCHES "include[ \t]*[\"<]([^\">]+)[\">]")
        continue()
      endif()
      set(included "${CMAKE_MATCH_1}")
      if(included MATCHES "^\\.\\.?/")
        get_filename_component(target "${included}" ABSOLUTE BASE_DIR "${source_dir}")
        file(RELATIVE_PATH included "${ROOT}" "${target}")
      endif()
      if(NOT included MATCHES "^([^/]+)/")
        continue()
      endif()
      set(used "${CMAKE_MATCH_1}")
      if(used IN_LIST layers AND NOT used STREQUAL layer AND NOT used IN_LIST may_use_${layer})
        set(allowed ${layer} ${may_use_${layer}})
        list(JOIN allowed ", " allowed)
        string(APPEND failures "${source} includes ${included}: ${layer} may include only ${allowed}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  # NOTICE prints the lines as they are; FATAL_ERROR would wrap them.
  message(NOTICE "${failures}")
  message(FATAL_ERROR "Includes against the layering (table in tests/layering/CheckLayering.cmake)")
endif()
string(REPLACE ";" " " scanned "${scanned}")
message(STATUS "Layers checked: ${scanned}")
