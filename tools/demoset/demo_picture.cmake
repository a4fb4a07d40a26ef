# Draws a picture of the demo map set, made afresh: the set in SET, the demo code files of CODES
# beside it, then vellori --render into OUT (level LEVEL alone when given, else all ten). With
# EXPECTED, the picture must be that file byte for byte: so a test holds the README's picture to
# the one the build draws.
#   cmake -DMAKE_DEMO_SET=PROGRAM -DVELLORI=PROGRAM -DCODES=DIR -DSET=DIR -DOUT=FILE.png
#         [-DLEVEL=N] [-DEXPECTED=FILE.png] -P demo_picture.cmake
foreach(needed MAKE_DEMO_SET VELLORI CODES SET OUT)
  if(NOT DEFINED ${needed})
    message(FATAL_ERROR "demo_picture.cmake needs -D${needed}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${SET})
execute_process(COMMAND ${MAKE_DEMO_SET} ${SET} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(COPY ${CODES}/MAPCODE.cdt ${CODES}/OBJCODE.cdt DESTINATION ${SET})
set(level)
if(DEFINED LEVEL)
  set(level --level ${LEVEL})
endif()
execute_process(COMMAND ${VELLORI} --render ${SET} ${level} --out ${OUT} COMMAND_ERROR_IS_FATAL ANY)

if(DEFINED EXPECTED)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${EXPECTED} RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${EXPECTED} is not the picture the build draws (${OUT}); draw it again with\n"
                        "  cmake --build build --target readme-picture && cp build/demo-level1.png doc/\n"
                        "and commit it")
  endif()
endif()
