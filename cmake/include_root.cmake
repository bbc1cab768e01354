# rolvane_include_root(TARGET FOLDER): TARGET's headers are included as "FOLDER/name.h" by the
# target itself and by whatever links it, and by nothing else. Each folder gets a root of its
# own in the build tree holding only a link to it, so that a folder including another's
# header without linking that library fails to compile instead of working by luck.
function(rolvane_include_root target folder)
  set(root ${PROJECT_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${root})
  if(NOT IS_SYMLINK ${root}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
endfunction()
