# Run by the build once a test program is linked, and by ctest for a program whose listing is
# older than it (cmake -P on the settings file quendal_test writes beside the program's include
# file): lists a test program's tests and declares one ctest test per test suite, which runs that
# suite's tests in one process. A sanitized program takes a tenth of a second or more to start
# (its libraries' relocations and the sanitizers' own set-up), which, paid once per test, was a
# third of the whole suite's time on two cores.
#
# Inputs (set by the settings file): TEST_EXECUTABLE, TEST_EXECUTOR (a list), TEST_WORKING_DIR,
# TEST_LABEL, TEST_ENVIRONMENT, TEST_DISCOVERY_TIMEOUT, TEST_PART_SIZE (optional),
# TEST_CASE_SECONDS (optional: the file of measured slow tests, cmake/case_seconds.txt),
# CTEST_FILE (written).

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

# A suite of more tests than this runs in parts of this many, so that no one process holds
# the tail of a two-core run (the database suites take minutes whole).
set(part_size 12)
if(TEST_PART_SIZE)
  set(part_size ${TEST_PART_SIZE})
endif()

# A part also ends before a test whose measured seconds would take it past this, so that one
# slow test (a walk through every menu), or a run of tests of a few seconds each, does not
# hold the part's other tests behind it. The seconds are those scripts/case-seconds wrote from
# a run of the tests; a test not listed there took less than its threshold and counts only by
# number.
set(part_seconds 20)
if(TEST_CASE_SECONDS AND EXISTS "${TEST_CASE_SECONDS}")
  file(STRINGS "${TEST_CASE_SECONDS}" measured_lines REGEX "^[^ #]+ [0-9]+$")
  foreach(line IN LISTS measured_lines)
    string(REPLACE " " ";" words "${line}")
    list(GET words 0 name)
    list(GET words 1 seconds)
    set("seconds_${name}" ${seconds})
  endforeach()
endif()

set(content "")
set(suites "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # A suite's line is its name and a dot at the start (typed suites add a "# TypeParam"
  # comment); its tests follow indented (parameterised ones add a "# GetParam()" comment).
  if(line MATCHES "^([^ #]+)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set("tests_${suite}" "")
  elseif(line MATCHES "^  ([^ #]+)" AND suites)
    list(APPEND "tests_${suite}" "${CMAKE_MATCH_1}")
  endif()
endforeach()

# A test's COST is its measured seconds, a test not measured counting the 0.2 s such a test takes
# on average (costs are counted in tenths of a second), so that a run with no cost data of its own
# (a fresh clone has no Testing/Temporary/CTestCostData.txt) starts the long parts first instead
# of in the order they are declared, where the slowest held a two-core run's tail.
set(unmeasured_tenths 2)

macro(declare name filter tenths)
  math(EXPR whole "${tenths} / 10")
  math(EXPR tenth "${tenths} % 10")
  set(cost "${whole}.${tenth}")
  string(APPEND content
    "add_test([==[${name}]==]${executor} [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
    " LABELS [==[${TEST_LABEL}]==] ENVIRONMENT [==[${TEST_ENVIRONMENT}]==] COST ${cost})\n")
endmacro()

macro(end_part)
  list(APPEND part_filters "${filter}")
  list(APPEND part_costs ${in_part_cost})
  set(filter "")
  set(in_part 0)
  set(in_part_seconds 0)
  set(in_part_cost 0)
endmacro()

# One walk over a suite's tests adds up its seconds and cost and cuts it into parts; the suite is
# then declared whole, or part by part.
foreach(suite IN LISTS suites)
  list(LENGTH "tests_${suite}" count)
  set(suite_seconds 0)
  set(suite_cost 0)
  set(part_filters "")
  set(part_costs "")
  set(filter "")
  set(in_part 0)
  set(in_part_seconds 0)
  set(in_part_cost 0)
  foreach(test IN LISTS "tests_${suite}")
    set(seconds 0)
    set(test_tenths ${unmeasured_tenths})
    if(DEFINED "seconds_${suite}.${test}")
      set(seconds ${seconds_${suite}.${test}})
      math(EXPR test_tenths "${seconds} * 10")
    endif()
    math(EXPR suite_seconds "${suite_seconds} + ${seconds}")
    math(EXPR suite_cost "${suite_cost} + ${test_tenths}")
    math(EXPR with_test "${in_part_seconds} + ${seconds}")
    if(filter AND with_test GREATER part_seconds)
      end_part()
    endif()
    if(filter)
      string(APPEND filter ":")
    endif()
    string(APPEND filter "${suite}.${test}")
    math(EXPR in_part "${in_part} + 1")
    math(EXPR in_part_seconds "${in_part_seconds} + ${seconds}")
    math(EXPR in_part_cost "${in_part_cost} + ${test_tenths}")
    if(in_part EQUAL part_size)
      end_part()
    endif()
  endforeach()
  if(filter)
    end_part()
  endif()
  if(count EQUAL 1 OR (count LESS_EQUAL part_size AND suite_seconds LESS_EQUAL part_seconds))
    declare("${suite}" "${suite}.*" ${suite_cost})
    continue()
  endif()
  set(part 1)
  foreach(part_filter part_cost IN ZIP_LISTS part_filters part_costs)
    declare("${suite}#${part}" "${part_filter}" ${part_cost})
    math(EXPR part "${part} + 1")
  endforeach()
endforeach()
file(WRITE "${CTEST_FILE}" "${content}")
