# Helpers shared by every folder: warnings for our own code and a test target per folder.

set(ORVE_PYTHON "/usr/bin/python3" CACHE FILEPATH "Interpreter with Debian's dbfread and dbf modules")

function(orve_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
endfunction()

# orve_view(target): the target's own folder becomes visible, under its path from the top of the
# tree ("platform/core/value.h"), to the target and to whatever links it, and nothing else does.
# Each library gets a folder of its own in the build tree holding one link to its source folder;
# a file that includes a folder whose library its target does not link finds no such header.
function(orve_view target)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(view ${PROJECT_BINARY_DIR}/views/${target})
  get_filename_component(parent ${view}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${view}/${folder})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${view}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${view})
endfunction()

# orve_library(name SOURCES ... DEPS ...): DEPS names every library whose headers the folder
# includes (header-only ones too); only those folders and its own are on its include path.
function(orve_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} ${ORVE_LIBRARY_TYPE} ${ARG_SOURCES})
  orve_view(${name})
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
  # The whole program once more in one process, so that a test leaning on what an earlier one
  # left behind (or failing after it) shows up; -L whole runs only these, -LE whole the rest.
  add_test(NAME ${name}.whole COMMAND ${name})
  set_tests_properties(${name}.whole PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS whole TIMEOUT 900)
endfunction()
