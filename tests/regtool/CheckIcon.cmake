# tarnwell's icon decodes as a 32 x 32 picture of at most 16 colours, and its desktop entry names
# it.   -DIDENTIFY=<ImageMagick identify> -DRESOURCES=<resources folder>
execute_process(COMMAND ${IDENTIFY} -format "%w %h %k" ${RESOURCES}/tarnwell.xpm
                OUTPUT_VARIABLE info RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT info MATCHES "^32 32 ([0-9]+)$" OR CMAKE_MATCH_1 GREATER 16)
  message(FATAL_ERROR "tarnwell.xpm: '${info}', expected 32 x 32 with at most 16 colours")
endif()
file(STRINGS ${RESOURCES}/tarnwell.desktop icon REGEX "^Icon=")
if(NOT icon STREQUAL "Icon=tarnwell")
  message(FATAL_ERROR "tarnwell.desktop: '${icon}', expected Icon=tarnwell")
endif()
