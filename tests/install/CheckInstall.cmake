# Installs the build into a scratch prefix and checks what a desktop needs: both programs, the
# desktop entry (validated), the AppStream file (validated) and the application icon in every size.
# cmake -DBUILD=<build folder> -DPREFIX=<scratch folder> -P CheckInstall.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

set(expected bin/vexmo bin/tarnwell share/applications/quillmoor.desktop
             share/metainfo/org.quillmoor.Quillmoor.metainfo.xml)
foreach(size 16 32 48 64 128 256)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/quillmoor.png)
endforeach()
foreach(file IN LISTS expected)
  if(NOT EXISTS ${PREFIX}/${file})
    message(SEND_ERROR "not installed: ${file}")
  endif()
endforeach()
foreach(size 16 32 48 64 128 256)
  execute_process(COMMAND identify -format "%wx%h"
                  ${PREFIX}/share/icons/hicolor/${size}x${size}/apps/quillmoor.png
                  OUTPUT_VARIABLE dimensions)
  if(NOT dimensions STREQUAL "${size}x${size}")
    message(SEND_ERROR "the ${size}x${size} icon is ${dimensions}")
  endif()
endforeach()

execute_process(COMMAND desktop-file-validate ${PREFIX}/share/applications/quillmoor.desktop
                RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT status EQUAL 0 OR said MATCHES "error")
  message(SEND_ERROR "desktop-file-validate: ${said}")
endif()
execute_process(COMMAND appstreamcli validate --no-net
                        ${PREFIX}/share/metainfo/org.quillmoor.Quillmoor.metainfo.xml
                RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT status EQUAL 0)
  message(SEND_ERROR "appstreamcli validate: ${said}")
endif()
file(REMOVE_RECURSE ${PREFIX})
