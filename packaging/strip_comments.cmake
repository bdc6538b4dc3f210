# Run by CPack on the staged packages before it packs them: the compilers' version notes
# (.comment) go from the programs too, as Debian's own packaging strips them.
file(GLOB programs ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/usr/games/*
                   ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/games/*)
foreach(program ${programs})
  execute_process(COMMAND objcopy --remove-section=.comment ${program} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "objcopy could not strip ${program}")
  endif()
endforeach()
