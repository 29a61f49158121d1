# Test plumbing: GoogleTest, the Wine test bed (Windows builds run their test
# programs through wine64) and the release-service stand-in. Every test
# requires the "testbed" fixture. Tests that change state the test bed shares
# (the stand-in's scenarios, the product's registry keys and links, running
# copies of the product) take one lock, so that none of them runs beside
# another.

find_package(GTest REQUIRED)
include(GoogleTest)

set(KORVANE_TEST_DISPLAY ":77" CACHE STRING "X display of the Wine test bed (Xvfb)")
set(_tools ${PROJECT_SOURCE_DIR}/tools)

if(WIN32)
  # The fake browser is registered in the test prefix as the default one;
  # it only records what it was asked to open.
  set(KORVANE_FAKE_BROWSER "Z:${CMAKE_BINARY_DIR}/tests/support/fakebrowser.exe")
  string(REPLACE "/" "\\" KORVANE_FAKE_BROWSER "${KORVANE_FAKE_BROWSER}")
  file(WRITE ${CMAKE_BINARY_DIR}/winebed.env
    "KORVANE_DISPLAY='${KORVANE_TEST_DISPLAY}'\nKORVANE_FAKE_BROWSER='${KORVANE_FAKE_BROWSER}'\n")
  file(WRITE ${CMAKE_BINARY_DIR}/wine-run
    "#!/bin/sh\nexec '${_tools}/wine/winebed.sh' run '${CMAKE_BINARY_DIR}' \"$@\"\n")
  file(CHMOD ${CMAKE_BINARY_DIR}/wine-run
    PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

  add_test(NAME testbed.wine.start COMMAND ${_tools}/wine/winebed.sh start ${CMAKE_BINARY_DIR})
  add_test(NAME testbed.wine.stop COMMAND ${_tools}/wine/winebed.sh stop ${CMAKE_BINARY_DIR})
  set_tests_properties(testbed.wine.start PROPERTIES FIXTURES_SETUP testbed)
  set_tests_properties(testbed.wine.stop PROPERTIES FIXTURES_CLEANUP testbed)
endif()

add_test(NAME testbed.standin.start
  COMMAND ${_tools}/standin/standin-ctl start ${KORVANE_STANDIN_DIR}
          --http-port ${KORVANE_STANDIN_HTTP_PORT} --https-port ${KORVANE_STANDIN_HTTPS_PORT}
          --wronghost-port ${KORVANE_STANDIN_WRONGHOST_PORT})
add_test(NAME testbed.standin.stop COMMAND ${_tools}/standin/standin-ctl stop ${KORVANE_STANDIN_DIR})
set_tests_properties(testbed.standin.start PROPERTIES FIXTURES_SETUP testbed)
set_tests_properties(testbed.standin.stop PROPERTIES FIXTURES_CLEANUP testbed)

# korvane_add_test_program(name SOURCES ... LIBS ... [SHARED_STATE])
# One GoogleTest program; each case becomes its own CTest entry.
function(korvane_add_test_program name)
  cmake_parse_arguments(T "SHARED_STATE" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main korvane::defaults)
  set(properties FIXTURES_REQUIRED testbed TIMEOUT 180)
  if(T_SHARED_STATE)
    list(APPEND properties RESOURCE_LOCK testbed_state)
  endif()
  # Listing the cases at test time, not build time: under Wine that needs the
  # test bed, which the build must not depend on.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 180
    PROPERTIES ${properties})
endfunction()
