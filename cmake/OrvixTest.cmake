# A test's time limit. The sanitizer builds run the same tests several
# times slower, so they get twice the time; a limit set on a test wins over
# ctest's --timeout, so the factor lives here, not on the command line.
if(ORVIX_SANITIZE)
  set(ORVIX_TEST_TIME_FACTOR 2)
else()
  set(ORVIX_TEST_TIME_FACTOR 1)
endif()
math(EXPR ORVIX_TEST_TIMEOUT "300 * ${ORVIX_TEST_TIME_FACTOR}")

# A heavy case: one that decodes pictures of hundreds of megabytes or makes
# its fixtures with outside tools. It is given the cores it keeps busy, so
# that ctest runs fewer cases beside it, and a time limit that a machine
# loaded with other work several times over still keeps; a hang still ends.
math(EXPR ORVIX_HEAVY_TEST_TIMEOUT "1500 * ${ORVIX_TEST_TIME_FACTOR}")
set(ORVIX_HEAVY_TEST_PROCESSORS 3)

# orvix_test(<target> LABEL <unit|gui|integration> SOURCES ... [LIBS ...]
#            [OWN_MAIN | WX_MAIN | WX_RESOURCES_MAIN] [HEAVY pattern...])
# HEAVY: GoogleTest patterns (Suite.Case, Suite.*) of the heavy cases.
# WX_MAIN: the shared main that runs the tests inside a plain wx application.
# WX_RESOURCES_MAIN: the same, with the program's built-in texts loaded first.
# One GoogleTest binary; each test case becomes a CTest test with the label.
# Cases are discovered at test time, not at build time. GUI tests run under
# xvfb-run from the test script.
function(orvix_test target)
  cmake_parse_arguments(T "OWN_MAIN;WX_MAIN;WX_RESOURCES_MAIN" "LABEL" "SOURCES;LIBS;HEAVY" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  if(T_WX_MAIN)
    target_link_libraries(${target} PRIVATE orvix_wx_test_main)
  elseif(T_WX_RESOURCES_MAIN)
    target_link_libraries(${target} PRIVATE orvix_wx_resources_test_main)
  elseif(NOT T_OWN_MAIN)
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
  endif()
  target_compile_definitions(${target} PRIVATE
    ORVIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ORVIX_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(T_LABEL STREQUAL "gui")
    # One CTest test per GUI binary: listing its cases would need a display
    # before the test runs under Xvfb.
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES LABELS gui TIMEOUT ${ORVIX_TEST_TIMEOUT})
  elseif(T_HEAVY)
    list(JOIN T_HEAVY ":" heavy)
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      TEST_FILTER "-${heavy}"
      PROPERTIES LABELS ${T_LABEL} TIMEOUT ${ORVIX_TEST_TIMEOUT})
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      TEST_FILTER "${heavy}"
      PROPERTIES LABELS ${T_LABEL} TIMEOUT ${ORVIX_HEAVY_TEST_TIMEOUT}
                 PROCESSORS ${ORVIX_HEAVY_TEST_PROCESSORS})
  else()
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${T_LABEL} TIMEOUT ${ORVIX_TEST_TIMEOUT})
  endif()
endfunction()
