# Small helpers shared by every target of the project.

function(kovela_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                            -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wformat=2)
  if(KOVELA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# kovela_add_library(name SOURCES ... [PUBLIC libs...] [PRIVATE libs...])
function(kovela_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  target_compile_definitions(${name} PUBLIC QT_NO_KEYWORDS)
  kovela_set_warnings(${name})
endfunction()

# kovela_add_test(name SOURCES ... LIBS ... [QPA platform] [DEFINES NAME=value ...] [LOCK resource])
# One GoogleTest binary; its cases are registered with CTest one by one when ctest runs.
# QPA is the Qt platform the binary runs on (offscreen by default; xcb for the X11 backends).
function(kovela_add_test name)
  cmake_parse_arguments(ARG "" "QPA;LOCK" "SOURCES;LIBS;DEFINES" ${ARGN})
  if(NOT ARG_QPA)
    set(ARG_QPA offscreen)
  endif()
  add_executable(${name} ${ARG_SOURCES} "${PROJECT_SOURCE_DIR}/tests/TestMain.cpp")
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock Qt6::Gui)
  target_compile_definitions(${name} PRIVATE "KOVELA_TEST_QPA=\"${ARG_QPA}\"" ${ARG_DEFINES})
  kovela_set_warnings(${name})
  set(props "")
  if(ARG_LOCK)
    set(props PROPERTIES RESOURCE_LOCK ${ARG_LOCK})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${props})
endfunction()
