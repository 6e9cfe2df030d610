# CPack pre-build step: drops the compiler's .comment section from the staged program, as
# Debian's dh_strip does; CPack then splits the debug symbols off and strips the rest.
file(GLOB_RECURSE _programs "${CPACK_TEMPORARY_DIRECTORY}/*/bin/*")
foreach(_program IN LISTS _programs)
  execute_process(COMMAND objcopy --remove-section=.comment "${_program}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
