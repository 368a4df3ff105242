# corvella_fuzz_target(<name> SOURCE <file> [LIBS ...] CORPUS <dir>... [TIMEOUT s])
#   A fuzz target: one LLVMFuzzerTestOneInput over a reader of stored or
#   outside bytes. Every build with tests makes <name>_replay, which feeds
#   the target each file of its corpus folders (the seeds and every input
#   that once found a fault) and runs as the ordinary test
#   fuzz_replay_<name>: no fuzzer is needed for it. A build configured with
#   CORVELLA_FUZZ (clang, see scripts/fuzz) also makes the libFuzzer
#   program <name>_fuzzer.

include_guard(GLOBAL)

option(CORVELLA_FUZZ "Build the libFuzzer programs of the fuzz targets (clang only)" OFF)

function(corvella_fuzz_target name)
  cmake_parse_arguments(ARG "" "SOURCE;TIMEOUT" "LIBS;CORPUS" ${ARGN})
  if(NOT ARG_SOURCE OR NOT ARG_CORPUS)
    message(FATAL_ERROR "corvella_fuzz_target(${name}) needs SOURCE and CORPUS")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(CORVELLA_SANITIZE)
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 4")
  endif()
  set(corpus "")
  foreach(dir IN LISTS ARG_CORPUS)
    get_filename_component(dir ${dir} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND corpus ${dir})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY CORVELLA_FUZZ_TARGETS ${name})
  set_property(GLOBAL PROPERTY CORVELLA_FUZZ_CORPUS_${name} ${corpus})

  if(CORVELLA_BUILD_TESTS)
    add_executable(${name}_replay ${ARG_SOURCE} ${CMAKE_SOURCE_DIR}/tools/fuzz/ReplayMain.cpp)
    target_include_directories(${name}_replay PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS})
    add_test(NAME fuzz_replay_${name} COMMAND ${name}_replay ${corpus})
    set_tests_properties(fuzz_replay_${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
      ENVIRONMENT "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/config"
      ENVIRONMENT_MODIFICATION "HOME=set:${CMAKE_BINARY_DIR}/test-home")
  endif()

  if(CORVELLA_FUZZ)
    add_executable(${name}_fuzzer ${ARG_SOURCE})
    target_include_directories(${name}_fuzzer PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name}_fuzzer PRIVATE ${ARG_LIBS})
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    # scripts/fuzz finds the program and its corpus folders here.
    string(REPLACE ";" "\n" corpus_lines "${corpus}")
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets/${name}
         CONTENT "$<TARGET_FILE:${name}_fuzzer>\n${corpus_lines}\n")
  endif()
endfunction()
