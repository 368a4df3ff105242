# Runs BZCAT on the Unihan readings IN and pipes them into the generator GEN,
# which writes OUT (cmake -P; execute_process pipes its commands).
execute_process(COMMAND ${BZCAT} ${IN}
                COMMAND ${GEN} ${OUT}
                RESULT_VARIABLE results
                RESULTS_VARIABLE each)
foreach(r IN LISTS each)
  if(NOT r EQUAL 0)
    message(FATAL_ERROR "making ${OUT} failed: ${each}")
  endif()
endforeach()
