include(GoogleTest)

# Every pure test executable; the sanitizer build builds only this target.
add_custom_target(unit_tests)

# quillmoor_add_test(<name> SOURCES <files...> LIBS <targets...> [UNIT])
# One GoogleTest executable; every test case becomes a ctest test, in a process of its own. The
# ctest test <name>.whole (label "whole") runs the executable once more as a whole, its cases in
# one process in a random order: a case that leans on what another left behind, or that only
# passes first in a fresh process, fails there. Its output begins with the seed of the order;
# `<name> --gtest_shuffle --gtest_random_seed=N` repeats it. UNIT marks pure tests that also run
# in the sanitizer build. Widgets run on Qt's offscreen platform.
function(quillmoor_add_test name)
  cmake_parse_arguments(ARG "UNIT" "" "SOURCES;LIBS" ${ARGN})
  if(QUILLMOOR_SANITIZE AND NOT ARG_UNIT)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(labels "")
  if(ARG_UNIT)
    set(labels unit)
    add_dependencies(unit_tests ${name})
  endif()
  set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
  if(labels)
    list(APPEND properties LABELS ${labels})
  endif()
  # Every parameterised suite names its cases; the printed parameter values never become part of
  # a test's name, so names stay the same from run to run.
  gtest_discover_tests(${name}
    NO_PRETTY_VALUES
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 30
    PROPERTIES ${properties})

  # A whole run takes as long as all its cases: it starts first (a high cost), so that the cases
  # fill the other slots meanwhile instead of leaving it to run on alone at the end.
  add_test(NAME ${name}.whole COMMAND ${name} --gtest_shuffle)
  list(APPEND labels whole)
  set_tests_properties(${name}.whole PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    TIMEOUT 1800
    COST 1000
    LABELS "${labels}")
endfunction()
