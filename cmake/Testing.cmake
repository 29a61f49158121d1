# Test plumbing: GoogleTest, the Wine test bed (Windows builds run their test
# programs through wine64), the release-service stand-in and the fuzzers.
# Every test that needs Wine or the stand-in requires the "testbed" fixture.
# Tests that change state the test bed shares (the stand-in's scenarios, the
# product's registry keys and links, running copies of the product) take one
# lock, so that none of them runs beside another.

find_package(GTest REQUIRED)
include(GoogleTest)

set(KORVANE_TEST_DISPLAY ":77" CACHE STRING "X display of the Wine test bed (Xvfb)")
set(_tools ${PROJECT_SOURCE_DIR}/tools)

if(WIN32)
  # The fake browser is registered in the test prefix as the default one;
  # it only records what it was asked to open.
  set(KORVANE_FAKE_BROWSER "Z:${CMAKE_BINARY_DIR}/tests/support/fakebrowser.exe")
  string(REPLACE "/" "\\" KORVANE_FAKE_BROWSER "${KORVANE_FAKE_BROWSER}")
  # No desktop shell runs in the prefix; a stand-in gives the installer a
  # desktop user to start programs as.
  file(WRITE ${CMAKE_BINARY_DIR}/winebed.env
    "KORVANE_DISPLAY='${KORVANE_TEST_DISPLAY}'\nKORVANE_FAKE_BROWSER='${KORVANE_FAKE_BROWSER}'\n"
    "KORVANE_FAKE_SHELL='${CMAKE_BINARY_DIR}/tests/support/fakeshell.exe'\n")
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

# Windows builds serve Korvane's own packages, which product/ makes (part of
# every full build; the test programs wait for them): the first at every
# package address, each also under its file name. Natively: the stand-in's
# sample.
set(_packages "")
if(WIN32)
  set(_packages "$<TARGET_PROPERTY:korvane_package,KORVANE_STANDIN_ARGUMENTS>")
endif()
add_test(NAME testbed.standin.start
  COMMAND ${_tools}/standin/standin-ctl start ${KORVANE_STANDIN_DIR}
          --http-port ${KORVANE_STANDIN_HTTP_PORT} --https-port ${KORVANE_STANDIN_HTTPS_PORT}
          --wronghost-port ${KORVANE_STANDIN_WRONGHOST_PORT} ${_packages}
          --proxy-port ${KORVANE_STANDIN_PROXY_PORT}
  COMMAND_EXPAND_LISTS)
add_test(NAME testbed.standin.stop COMMAND ${_tools}/standin/standin-ctl stop ${KORVANE_STANDIN_DIR})
set_tests_properties(testbed.standin.start PROPERTIES FIXTURES_SETUP testbed)
set_tests_properties(testbed.standin.stop PROPERTIES FIXTURES_CLEANUP testbed)

# korvane_add_test_program(name SOURCES ... LIBS ... [SHARED_STATE | NO_TESTBED])
# One GoogleTest program; each case becomes its own CTest entry. Its cases
# require the test bed, and with SHARED_STATE take the lock on what the bed
# shares. NO_TESTBED: the program starts no program under Wine and never
# talks to the stand-in, so natively it needs neither and runs beside
# anything; a Windows build still runs it through Wine, so there it keeps the
# test bed.
function(korvane_add_test_program name)
  cmake_parse_arguments(T "SHARED_STATE;NO_TESTBED" "" "SOURCES;LIBS" ${ARGN})
  if(T_SHARED_STATE AND T_NO_TESTBED)
    message(FATAL_ERROR "${name}: SHARED_STATE is state of the test bed; NO_TESTBED has none")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main korvane::defaults)
  if(TARGET korvane_package)
    add_dependencies(${name} korvane_package)  # the stand-in serves it
  endif()
  set(properties TIMEOUT 180)
  if(WIN32 OR NOT T_NO_TESTBED)
    list(APPEND properties FIXTURES_REQUIRED testbed)
  endif()
  if(T_SHARED_STATE)
    list(APPEND properties RESOURCE_LOCK testbed_state)
  endif()
  # Listing the cases at test time, not build time: under Wine that needs the
  # test bed, which the build must not depend on.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 180
    PROPERTIES ${properties})
endfunction()

# korvane_add_fuzzer(name SOURCES ... LIBS ... [ARGS ...] [SEEDS dir...]
#                    [SEED_COMMAND command...])
# With KORVANE_FUZZ: the libFuzzer program fuzz_<name> and one bounded run of
# it on every test pass, the test fuzz.<name> (ARGS bound it; longer runs by
# hand). The run's corpus is a folder of the build tree, so what it finds
# never lands in the sources; it starts from there and from the SEEDS
# folders. SEED_COMMAND, given the corpus folder as its last argument, fills
# it first (the test fuzz.<name>.seeds). Without KORVANE_FUZZ: nothing.
function(korvane_add_fuzzer name)
  if(NOT KORVANE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;ARGS;SEEDS;SEED_COMMAND" ${ARGN})
  set(program fuzz_${name})
  add_executable(${program} ${F_SOURCES})
  target_link_libraries(${program} PRIVATE ${F_LIBS})
  target_compile_options(${program} PRIVATE -fsanitize=fuzzer)
  target_link_options(${program} PRIVATE -fsanitize=fuzzer)
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${program}_corpus)
  file(MAKE_DIRECTORY ${corpus})
  add_test(NAME fuzz.${name} COMMAND ${program} ${F_ARGS} ${corpus} ${F_SEEDS})
  set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 120)
  if(F_SEED_COMMAND)
    add_test(NAME fuzz.${name}.seeds COMMAND ${F_SEED_COMMAND} ${corpus})
    set_tests_properties(fuzz.${name}.seeds PROPERTIES FIXTURES_SETUP ${program}_seeds)
    set_tests_properties(fuzz.${name} PROPERTIES FIXTURES_REQUIRED ${program}_seeds)
  endif()
endfunction()
