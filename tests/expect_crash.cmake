# cmake -DPROGRAM=<exe> [-DEMULATOR=<launcher>] -P expect_crash.cmake
# Runs PROGRAM segv, which crashes, and fails unless the crash shows as a failure:
# the way ctest itself sees a crashing test program, through the emulator when
# there is one.
execute_process(COMMAND ${EMULATOR} ${PROGRAM} segv RESULT_VARIABLE result
                OUTPUT_QUIET ERROR_QUIET)
if(result STREQUAL "0")
  message(FATAL_ERROR "${PROGRAM} crashed, yet it ended with status 0")
endif()
message(STATUS "${PROGRAM} crashed and ended with: ${result}")
