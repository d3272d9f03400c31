# Run by CPack in the staging directory before the package is made: drops the compiler's version notes
# (.comment) from the program, as Debian's dh_strip does; CPACK_STRIP_FILES has stripped the rest.
find_program(OBJCOPY objcopy REQUIRED)
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_DIRECTORY}/*/bin/*")
if(NOT programs)
  message(FATAL_ERROR "No program under ${CPACK_TEMPORARY_DIRECTORY}")
endif()
foreach(program IN LISTS programs)
  execute_process(COMMAND ${OBJCOPY} --remove-section=.comment "${program}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
