# The ParsePdf fuzz target, built with clang's libFuzzer beside the g++
# build and run by CTest for 30 seconds over the seed corpus. Skipped, with a
# message, where clang or its fuzzer run-time is missing.
find_program(PDFSIFT_CLANGXX NAMES clang++ clang++-14)
set(pdfsift_fuzz_flags -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
    -fno-sanitize-recover=all -fno-omit-frame-pointer)

if(PDFSIFT_CLANGXX AND NOT DEFINED PDFSIFT_FUZZER_WORKS)
  set(probe_dir ${CMAKE_CURRENT_BINARY_DIR}/fuzz-probe)
  file(MAKE_DIRECTORY ${probe_dir})
  file(WRITE ${probe_dir}/probe.cpp
    "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
  execute_process(
    COMMAND ${PDFSIFT_CLANGXX} ${pdfsift_fuzz_flags} ${probe_dir}/probe.cpp -o ${probe_dir}/probe
    RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(probe_result EQUAL 0)
    set(PDFSIFT_FUZZER_WORKS ON CACHE INTERNAL "clang can build libFuzzer targets")
  else()
    set(PDFSIFT_FUZZER_WORKS OFF CACHE INTERNAL "clang can build libFuzzer targets")
  endif()
endif()

if(NOT PDFSIFT_CLANGXX OR NOT PDFSIFT_FUZZER_WORKS)
  message(STATUS "PdfSift: clang++ with libFuzzer not found (packages clang, libclang-rt-14-dev); "
                 "the ParsePdf fuzz target is skipped")
  return()
endif()

set(pdfsift_fuzzer ${CMAKE_CURRENT_BINARY_DIR}/fuzz/ParsePdfFuzzer)
set(pdfsift_fuzz_source ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/ParsePdfFuzzer.cpp)
file(GLOB pdfsift_headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
add_custom_command(
  OUTPUT ${pdfsift_fuzzer}
  COMMAND ${PDFSIFT_CLANGXX} ${pdfsift_fuzz_flags} -I${CMAKE_SOURCE_DIR}
          ${pdfsift_sources} ${pdfsift_fuzz_source} -lz -o ${pdfsift_fuzzer}
  DEPENDS ${pdfsift_sources} ${pdfsift_headers} ${pdfsift_fuzz_source}
  COMMENT "Building the ParsePdf fuzz target with clang"
  VERBATIM)
add_custom_target(pdfsift_fuzzer ALL DEPENDS ${pdfsift_fuzzer})

# New inputs go into the build folder; the committed seeds stay as they are.
set(fuzz_work ${CMAKE_CURRENT_BINARY_DIR}/fuzz/corpus)
set(fuzz_artifacts ${CMAKE_CURRENT_BINARY_DIR}/fuzz/artifacts)
file(MAKE_DIRECTORY ${fuzz_work} ${fuzz_artifacts})
add_test(NAME pdfsift_fuzz_ParsePdf
  COMMAND ${pdfsift_fuzzer} -max_total_time=30 -timeout=10 -rss_limit_mb=2048 -max_len=65536
          -print_final_stats=1 -artifact_prefix=${fuzz_artifacts}/
          ${fuzz_work} ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz_corpus ${CMAKE_CURRENT_SOURCE_DIR}/tests/data/crashes)
set_tests_properties(pdfsift_fuzz_ParsePdf PROPERTIES TIMEOUT 120)
