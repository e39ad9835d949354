# Small helpers shared by every target of the project.

function(kovela_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                            -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wformat=2)
  if(KOVELA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# kovela_room(target folder [INTERFACE]): gives a library its own folder of src/ as an include path,
# and nothing else of src/. The path is a folder of the build tree holding one link named like the
# folder ("core" -> src/core), so `#include "core/Box.h"` resolves for the library and for whatever
# links it, while a header of a layer the target does not link is not found: a wrong include fails
# the build. A folder may be nested ("platform/linux").
function(kovela_room target folder)
  cmake_parse_arguments(ARG "INTERFACE" "" "" ${ARGN})
  set(root "${PROJECT_BINARY_DIR}/rooms/${target}")
  get_filename_component(parent "${root}/${folder}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  file(REMOVE "${root}/${folder}")
  file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${folder}" "${root}/${folder}" SYMBOLIC)
  if(ARG_INTERFACE)
    target_include_directories(${target} INTERFACE "${root}")
  else()
    target_include_directories(${target} PUBLIC "${root}")
  endif()
endfunction()

# kovela_add_library(name ROOM folder SOURCES ... [PUBLIC libs...] [PRIVATE libs...])
# A library of the program: the sources of one folder of src/ (its room). It sees its own room and
# the rooms of the libraries it links, nothing else.
function(kovela_add_library name)
  cmake_parse_arguments(ARG "" "ROOM" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  if(NOT ARG_ROOM)
    message(FATAL_ERROR "${name}: ROOM (its folder of src/) is required")
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  kovela_room(${name} "${ARG_ROOM}")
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
  # Every case carries its program's name as a label (ctest -L engine_test).
  set(props PROPERTIES LABELS ${name})
  if(ARG_LOCK)
    list(APPEND props RESOURCE_LOCK ${ARG_LOCK})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${props})
endfunction()

# kovela_add_release(name VERSION v [UPDATE_URL https://host/path] [UPDATE_KEY base64])
# One build's release values (app/Release.h) as a small library; a program links exactly one.
# UPDATE_URL is the update server's base address ("/latest.json" is appended), UPDATE_KEY the
# update-signing public key: a P-256 point, uncompressed, in standard base64 (88 characters).
function(kovela_add_release name)
  cmake_parse_arguments(ARG "" "VERSION;UPDATE_URL;UPDATE_KEY" "" ${ARGN})
  if(ARG_UPDATE_URL AND NOT ARG_UPDATE_URL MATCHES "^https://[^/]+")
    message(FATAL_ERROR "${name}: the update address must be an https:// address (${ARG_UPDATE_URL})")
  endif()
  if(ARG_UPDATE_KEY AND NOT ARG_UPDATE_KEY MATCHES "^[A-Za-z0-9+/]+=*$")
    message(FATAL_ERROR "${name}: the update key must be base64")
  endif()
  string(LENGTH "${ARG_UPDATE_KEY}" key_length)
  if(ARG_UPDATE_KEY AND NOT key_length EQUAL 88)
    message(FATAL_ERROR "${name}: the update key must be 88 characters of base64 (65 bytes), not ${key_length}")
  endif()
  set(manifest "")
  if(ARG_UPDATE_URL)
    string(REGEX REPLACE "/+$" "" base "${ARG_UPDATE_URL}")
    set(manifest "${base}/latest.json")
  endif()
  add_library(${name} STATIC "${PROJECT_SOURCE_DIR}/src/app/Release.cpp")
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src")
  target_compile_definitions(${name} PRIVATE "KOVELA_RELEASE_VERSION=\"${ARG_VERSION}\""
                                             "KOVELA_RELEASE_MANIFEST_URL=\"${manifest}\""
                                             "KOVELA_RELEASE_UPDATE_KEY=\"${ARG_UPDATE_KEY}\"")
  kovela_set_warnings(${name})
endfunction()

# kovela_add_sync_program(name RELEASE release-library): the kovela-sync program of one release.
function(kovela_add_sync_program name)
  cmake_parse_arguments(ARG "" "RELEASE" "" ${ARGN})
  add_executable(${name} "${PROJECT_SOURCE_DIR}/src/app/main.cpp")
  target_link_libraries(${name} PRIVATE kovela_app ${ARG_RELEASE})
  kovela_set_warnings(${name})
endfunction()
