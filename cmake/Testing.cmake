# Tests are GoogleTest executables registered with CTest. Labels:
#   unit  - fast tests, also run under the sanitizers
#   slow  - heavier tests, run only in the Release build, one CTest entry
#           per executable
# The Release tree registers a unit test as one CTest entry per test case, so
# that every case runs in a fresh process; the sanitizer tree registers it as
# one entry per executable, so that its cases run in sequence in one process.
if(LUMRA_BUILD_TESTS)
  enable_testing()
  include(GoogleTest)
endif()

# lumra_test(<name> SOURCES ... DEPS ... [SLOW] [ONE_PROCESS])
#   ONE_PROCESS: a unit test registered as one CTest entry in the Release tree
#   too, not one per test case, because its suites share a fixture too
#   expensive to rebuild in a process per case (slow tests are always
#   registered this way).
function(lumra_test name)
  if(NOT LUMRA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "SLOW;ONE_PROCESS" "" "SOURCES;DEPS" ${ARGN})
  # The sanitizer tree runs only the unit tests: building the slow ones there
  # would only cost compile time.
  if(ARG_SLOW AND LUMRA_SANITIZE)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main lumra_warnings)
  lumra_unity(${name})
  # Test bodies are large, straight-line assertion code whose optimisation
  # dominates the build; the code under test keeps the tree's optimisation.
  target_compile_options(${name} PRIVATE $<IF:$<BOOL:${LUMRA_SANITIZE}>,-O0,-O1>)
  set_target_properties(${name} PROPERTIES LUMRA_NO_FUZZ_COVERAGE ON)
  if(ARG_SLOW)
    # One CTest entry per slow executable: its suites share expensive
    # fixtures (mined blocks, compiled recursion circuits) that a process per
    # test case would rebuild for every case.
    # A high cost starts these entries first in a parallel run: a cold tree
    # has no measured costs, and the longest entries bound the stage's time.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS slow COST 1000)
  elseif(ARG_ONE_PROCESS)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS unit COST 1000)
  elseif(LUMRA_SANITIZE)
    # An instrumented process costs a third of a CPU second or more before and
    # after its test cases (relocation, the sanitizer allocator's set-up, the
    # leak check's scan at exit): one process per case would spend as much CPU
    # on that as on the cases themselves.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS unit)
  else()
    gtest_discover_tests(${name} PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
