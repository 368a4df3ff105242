# corvella_fuzz_target(<name> SOURCE <file> [LIBS ...] CORPUS <dir>... [DICT <file>...] [DEFINES ...]
#                      [RUNS n] [TIMEOUT s])
#   A fuzz target: one LLVMFuzzerTestOneInput over a reader of stored or
#   outside bytes. Every build with tests makes <name>_replay, which feeds
#   the target each file of its corpus folders (the seeds and every input
#   that once found a fault) and runs as the ordinary test
#   fuzz_replay_<name>: no fuzzer is needed for it. A build configured with
#   CORVELLA_FUZZ (clang) makes the libFuzzer program <name>_fuzzer. DICT is
#   a libFuzzer dictionary of the tokens the reader compares against (several
#   are joined into one). DEFINES are compile definitions of both programs
#   (the folders of the program's own files the reader needs). RUNS
#   is how many inputs the fuzz_run_<name> test tries (default 100000), in
#   one fixed sequence (seed 1) so that the test gives the same answer for
#   the same build; choose it so that they take about a minute.
#
# corvella_fuzz_runs()
#   Called once every target is declared. A test build gets the checks of
#   the fuzzing tools (FuzzTargetsListed, FuzzRunners); one that is not a
#   sanitizer build, where clang can build libFuzzer programs, gets the target
#   corvella_fuzzers, which builds every <name>_fuzzer in a clang tree of
#   its own (<build>/fuzz, tools/fuzz/build-fuzzers), and the tests
#   fuzz_run_<name>, each a libFuzzer run of the target's RUNS inputs (at
#   most CORVELLA_FUZZ_SECONDS) from the committed corpus
#   (tools/fuzz/run-fuzzer). A fault fails the test; the
#   input stays in <build>/fuzz-findings/<name>/.

include_guard(GLOBAL)

option(CORVELLA_FUZZ "Build the libFuzzer programs of the fuzz targets (clang only)" OFF)
set(CORVELLA_FUZZ_SECONDS 120 CACHE STRING "How long each fuzz_run_* test fuzzes its target (0: no such tests)")

function(corvella_fuzz_target name)
  cmake_parse_arguments(ARG "" "SOURCE;TIMEOUT;RUNS" "LIBS;CORPUS;DICT;DEFINES" ${ARGN})
  if(NOT ARG_RUNS)
    set(ARG_RUNS 100000)
  endif()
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
  set(dicts "")
  foreach(file IN LISTS ARG_DICT)
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "corvella_fuzz_target(${name}): no dictionary ${file}")
    endif()
    list(APPEND dicts ${file})
  endforeach()
  set(dict "")
  list(LENGTH dicts dict_count)
  if(dict_count EQUAL 1)
    set(dict ${dicts})
  elseif(dict_count GREATER 1)
    # libFuzzer takes one dictionary: the build's is the files joined.
    set(dict ${CMAKE_BINARY_DIR}/fuzz-dicts/${name}.dict)
    set(joined "")
    foreach(file IN LISTS dicts)
      file(READ ${file} text)
      string(APPEND joined "${text}\n")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    endforeach()
    file(WRITE ${dict} "${joined}")
  endif()
  get_filename_component(source ${ARG_SOURCE} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY CORVELLA_FUZZ_TARGETS ${name})
  set_property(GLOBAL PROPERTY CORVELLA_FUZZ_CORPUS_${name} ${corpus})
  set_property(GLOBAL PROPERTY CORVELLA_FUZZ_SOURCE_${name} ${source})
  set_property(GLOBAL PROPERTY CORVELLA_FUZZ_RUNS_${name} ${ARG_RUNS})

  if(CORVELLA_BUILD_TESTS)
    add_executable(${name}_replay ${ARG_SOURCE} ${CMAKE_SOURCE_DIR}/tools/fuzz/ReplayMain.cpp)
    target_include_directories(${name}_replay PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS})
    target_compile_definitions(${name}_replay PRIVATE ${ARG_DEFINES})
    add_test(NAME fuzz_replay_${name} COMMAND ${name}_replay ${corpus})
    set_tests_properties(fuzz_replay_${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
      ENVIRONMENT "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/config"
      ENVIRONMENT_MODIFICATION "HOME=set:${CMAKE_BINARY_DIR}/test-home")
  endif()

  if(CORVELLA_FUZZ)
    add_executable(${name}_fuzzer ${ARG_SOURCE})
    target_include_directories(${name}_fuzzer PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name}_fuzzer PRIVATE ${ARG_LIBS})
    target_compile_definitions(${name}_fuzzer PRIVATE ${ARG_DEFINES})
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    # tools/fuzz/run-fuzzer finds the program, its dictionary and its
    # corpus folders here, one "key=value" a line.
    set(lines "program=$<TARGET_FILE:${name}_fuzzer>\ndict=${dict}\n")
    foreach(dir IN LISTS corpus)
      string(APPEND lines "corpus=${dir}\n")
    endforeach()
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets/${name} CONTENT "${lines}")
  endif()
endfunction()

# Whether clang here links a libFuzzer program with the sanitizers the fuzz
# build uses (packages clang and libclang-rt-14-dev).
function(_corvella_clang_fuzzes result)
  if(DEFINED CACHE{CORVELLA_CLANG_FUZZES})
    set(${result} ${CORVELLA_CLANG_FUZZES} PARENT_SCOPE)
    return()
  endif()
  find_program(CORVELLA_CLANG_C NAMES clang)
  find_program(CORVELLA_CLANG_CXX NAMES clang++)
  set(works OFF)
  if(CORVELLA_CLANG_C AND CORVELLA_CLANG_CXX)
    set(probe_dir ${CMAKE_BINARY_DIR}/fuzz-probe)
    file(WRITE ${probe_dir}/probe.cpp
      "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
    execute_process(
      COMMAND ${CORVELLA_CLANG_CXX} -fsanitize=fuzzer,address,undefined ${probe_dir}/probe.cpp -o ${probe_dir}/probe
      RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
    if(probe_result EQUAL 0)
      set(works ON)
    endif()
  endif()
  set(CORVELLA_CLANG_FUZZES ${works} CACHE INTERNAL "clang links libFuzzer programs")
  set(${result} ${works} PARENT_SCOPE)
endfunction()

function(corvella_fuzz_runs)
  if(NOT CORVELLA_BUILD_TESTS OR CORVELLA_FUZZ)
    return()
  endif()
  get_property(names GLOBAL PROPERTY CORVELLA_FUZZ_TARGETS)
  # The fuzzing tools themselves, which need no clang: every fuzz target of
  # the tree is declared and named, and the runners run them as they say.
  set(pairs "")
  foreach(name IN LISTS names)
    get_property(source GLOBAL PROPERTY CORVELLA_FUZZ_SOURCE_${name})
    list(APPEND pairs "${name}=${source}")
  endforeach()
  add_test(NAME FuzzTargetsListed
    COMMAND ${CMAKE_SOURCE_DIR}/tools/tests/fuzz_targets_listed.sh ${CMAKE_SOURCE_DIR} ${pairs})
  add_test(NAME FuzzRunners COMMAND ${CMAKE_SOURCE_DIR}/tools/tests/fuzz_runners_test.sh)
  set_tests_properties(FuzzTargetsListed FuzzRunners PROPERTIES TIMEOUT 120)

  if(CORVELLA_SANITIZE OR NOT CORVELLA_FUZZ_SECONDS GREATER 0)
    return()
  endif()
  _corvella_clang_fuzzes(works)
  if(NOT works)
    message(WARNING "clang with libFuzzer not found (packages clang, libclang-rt-14-dev): "
                    "the fuzz targets only replay their corpora")
    return()
  endif()
  set(tree ${CMAKE_BINARY_DIR}/fuzz)
  set(build_fuzzers ${CMAKE_SOURCE_DIR}/tools/fuzz/build-fuzzers)
  add_custom_target(corvella_fuzzers
    COMMAND ${CMAKE_COMMAND} -E env CC=${CORVELLA_CLANG_C} CXX=${CORVELLA_CLANG_CXX}
            ${build_fuzzers} ${tree} ${names}
    COMMENT "Building the libFuzzer programs with clang in ${tree}"
    USES_TERMINAL VERBATIM)

  # scripts/build makes the fuzzers after the rest; this makes them for a
  # test run that comes without it, and is quick when they are up to date.
  add_test(NAME fuzz_build COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target corvella_fuzzers)
  set_tests_properties(fuzz_build PROPERTIES TIMEOUT 3600 FIXTURES_SETUP corvella_fuzzers)

  math(EXPR timeout "${CORVELLA_FUZZ_SECONDS} * 2 + 300")
  foreach(name IN LISTS names)
    get_property(runs GLOBAL PROPERTY CORVELLA_FUZZ_RUNS_${name})
    add_test(NAME fuzz_run_${name}
      COMMAND ${CMAKE_SOURCE_DIR}/tools/fuzz/run-fuzzer ${tree}/fuzz-targets/${name} ${CORVELLA_FUZZ_SECONDS}
              ${CMAKE_BINARY_DIR}/fuzz-run-corpus/${name} ${CMAKE_BINARY_DIR}/fuzz-findings/${name} ${runs} 1)
    # A high cost starts the long runs first, beside the rest of the suite.
    set_tests_properties(fuzz_run_${name} PROPERTIES TIMEOUT ${timeout} COST 10000
      FIXTURES_REQUIRED corvella_fuzzers
      ENVIRONMENT "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/config"
      ENVIRONMENT_MODIFICATION "HOME=set:${CMAKE_BINARY_DIR}/test-home")
  endforeach()
endfunction()
