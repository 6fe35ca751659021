# quillmoor_ui_library(<name> SOURCES <files...> LIBS <targets...>)
# A static library of dialogs whose layouts are .ui files in resources/. Its headers include the
# generated ui_*.h, so the folder of those is public to its users too.
function(quillmoor_ui_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    AUTOMOC ON
    AUTOUIC ON
    AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/resources)
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/include)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()
