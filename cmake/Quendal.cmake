# Helpers that give every library the same shape of tests, fuzz targets and benchmarks.
#
#   quendal_test(NAME <exe> LABEL <deliverable> SOURCES ... [LIBS ...] [ENV VAR=VALUE ...])
#   quendal_fuzz(NAME <target> SOURCES ... [LIBS ...] CORPUS <dir> LABEL <deliverable>)
#   quendal_bench(NAME <short name> SOURCES ... [LIBS ...])
#
# Message files are found through QUENDAL_MSG_DIR, which tests get pointed at msg/.

set(QUENDAL_MSG_DIR ${CMAKE_SOURCE_DIR}/msg)

function(quendal_test)
  cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT QUENDAL_TESTS OR QUENDAL_FUZZ)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} quendal_testing quendal_test_headers GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE
    QUENDAL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QUENDAL_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${T_LABEL}
               ENVIRONMENT "QUENDAL_MSG_DIR=${QUENDAL_MSG_DIR};${T_ENV}")
endfunction()

function(quendal_fuzz)
  cmake_parse_arguments(F "" "NAME;CORPUS;LABEL" "SOURCES;LIBS" ${ARGN})
  if(QUENDAL_FUZZ)
    add_executable(${F_NAME} ${F_SOURCES})
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS} -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY QUENDAL_FUZZ_CORPORA "${F_NAME}=${F_CORPUS}")
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz-corpus/${F_NAME} "${F_CORPUS}\n")
  elseif(QUENDAL_TESTS)
    # In the ordinary test build the target replays its seed corpus once, so every
    # seed is checked by the sanitizers on every run.
    add_executable(${F_NAME} ${F_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/fuzz_replay.cpp)
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    add_test(NAME ${F_NAME}.replay COMMAND ${F_NAME} ${F_CORPUS})
    set_tests_properties(${F_NAME}.replay PROPERTIES LABELS "${F_LABEL};fuzz"
      ENVIRONMENT "QUENDAL_MSG_DIR=${QUENDAL_MSG_DIR}")
  endif()
endfunction()

function(quendal_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT QUENDAL_BENCH)
    return()
  endif()
  add_executable(bench_${B_NAME} ${B_SOURCES})
  target_link_libraries(bench_${B_NAME} PRIVATE ${B_LIBS} quendal_bench_ratio quendal_test_headers benchmark::benchmark)
  target_compile_definitions(bench_${B_NAME} PRIVATE QUENDAL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set_target_properties(bench_${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks)
endfunction()
