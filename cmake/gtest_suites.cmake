# Run by ctest before the tests (cmake -P, from the include file quendal_test writes): lists a
# test program's tests and declares one ctest test per test suite, which runs that suite's
# tests in one process. A sanitized program takes a tenth of a second or more to start (its
# libraries' relocations and the sanitizers' own set-up), which, paid once per test, was a
# third of the whole suite's time on two cores.
#
# Inputs (-D): TEST_EXECUTABLE, TEST_EXECUTOR (a list), TEST_WORKING_DIR, TEST_LABEL,
# TEST_ENVIRONMENT, TEST_DISCOVERY_TIMEOUT, CTEST_FILE (written).

execute_process(
  COMMAND ${TEST_EXECUTOR} "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT ${TEST_DISCOVERY_TIMEOUT}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listing}\n${listing_errors}")
endif()

set(executor "")
foreach(word IN LISTS TEST_EXECUTOR)
  string(APPEND executor " [==[${word}]==]")
endforeach()

set(content "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # A suite's line is its name and a dot at the start (typed suites add a "# TypeParam"
  # comment); its tests follow indented.
  if(line MATCHES "^([^ #]+)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND content
      "add_test([==[${suite}]==]${executor} [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
      " LABELS [==[${TEST_LABEL}]==] ENVIRONMENT [==[${TEST_ENVIRONMENT}]==])\n")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${content}")
