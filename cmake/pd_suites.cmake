# Run by CTest before the tests (a test-include file): lists a GoogleTest program's cases and
# adds one CTest test per suite. A suite runs apart from the rest of its program, so a case
# that passes only after another suite's cases still fails; the program's whole run is its
# own test. One process a suite, not a case: most cases take less time than a sanitized
# program's start.
# In: PD_SUITES_EXE, PD_SUITES_DIR (working folder), PD_SUITES_BIN (PD_TEST_BIN's value),
# PD_SUITES_COSTS (the longer tests' seconds, test_costs.txt).
execute_process(COMMAND "${PD_SUITES_EXE}" --gtest_list_tests
                WORKING_DIRECTORY "${PD_SUITES_DIR}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 120)
get_filename_component(program "${PD_SUITES_EXE}" NAME)
if(NOT status EQUAL 0)
  # The program cannot even list its cases: one test that runs it, so the failure shows.
  add_test("${program}.list" "${PD_SUITES_EXE}" --gtest_list_tests)
  return()
endif()
# The suites of most cost start first.
file(STRINGS "${PD_SUITES_COSTS}" cost_lines REGEX "^${program}:[^ ]+ [0-9]+$")
foreach(line IN LISTS cost_lines)
  string(REPLACE " " ";" pair "${line}")
  list(GET pair 0 name)
  list(GET pair 1 seconds)
  set("cost_${name}" ${seconds})
endforeach()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # A suite line starts in the first column and ends its name with a full stop (a typed or
  # parameterised suite may carry a comment after it).
  if(line MATCHES "^([^ #][^ ]*)\\.")
    # Two programs may hold suites of one name: the program names the test too.
    set(suite "${CMAKE_MATCH_1}")
    add_test("${program}:${suite}" "${PD_SUITES_EXE}" "--gtest_filter=${suite}.*")
    set_tests_properties("${program}:${suite}" PROPERTIES
      WORKING_DIRECTORY "${PD_SUITES_DIR}" LABELS case
      ENVIRONMENT "PD_TEST_BIN=${PD_SUITES_BIN}" TIMEOUT 900)
    set(cost "cost_${program}:${suite}")
    if(DEFINED "${cost}")
      set_tests_properties("${program}:${suite}" PROPERTIES COST "${${cost}}")
    endif()
  endif()
endforeach()
