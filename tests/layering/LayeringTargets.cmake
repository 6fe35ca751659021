# quillmoor_layering_targets(<output>)
# Has <output> list every build target of the project, with the folder that defines it and its
# SOURCES, for CheckLayering.cmake: a file belongs to the target whose SOURCES name it. The listing
# is made once the top-level CMakeLists.txt is done, so targets of folders added after the caller's
# count too; the file is written when the build system is generated, with the sources' generator
# expressions evaluated.
function(quillmoor_layering_targets output)
  cmake_language(EVAL CODE "
    cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]]
                   CALL _quillmoor_layering_write_targets [[${output}]])")
endfunction()

function(_quillmoor_layering_write_targets output)
  set(content "")
  set(folders "${CMAKE_SOURCE_DIR}")
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      string(APPEND content "layering_target([==[${target}]==] [==[${folder}]==]\n"
                            "  [==[$<TARGET_PROPERTY:${target},SOURCES>]==])\n")
    endforeach()
  endwhile()
  file(GENERATE OUTPUT "${output}" CONTENT "${content}")
endfunction()
