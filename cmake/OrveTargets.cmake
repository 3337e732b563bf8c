# Helpers shared by every folder: warnings for our own code and a test target per folder.

set(ORVE_PYTHON "/usr/bin/python3" CACHE FILEPATH "Interpreter with Debian's dbfread and dbf modules")

function(orve_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
endfunction()

# orve_library(name SOURCES ... DEPS ...)
function(orve_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  orve_warnings(${name})
endfunction()

# orve_test(name [OWN_MAIN] SOURCES ... DEPS ...): a GoogleTest executable registered with CTest.
# OWN_MAIN for tests that bring their own main (a QApplication, say).
function(orve_test name)
  cmake_parse_arguments(ARG "OWN_MAIN" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} orve_testsupport GTest::gtest GTest::gmock)
  if(NOT ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  orve_warnings(${name})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
