# pellux_gzip(<source> <output-variable>): a build rule that compresses <source> into
# <name>.gz in the current binary directory, the way Debian ships manual pages and changelogs
# (gzip -9n: no name or time stamp, so the same file always compresses to the same bytes).
# Sets <output-variable> to the compressed file's path.
find_program(GZIP_PROGRAM gzip REQUIRED)

function(pellux_gzip source output_variable)
  get_filename_component(name ${source} NAME)
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/${name})
  add_custom_command(
    OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${GZIP_PROGRAM} -9 -n -f ${copy}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  set(${output_variable} ${copy}.gz PARENT_SCOPE)
endfunction()
