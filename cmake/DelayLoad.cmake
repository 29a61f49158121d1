# korvane_restrict_dll_imports(target): a program that runs elevated from a
# Downloads folder must not load a DLL that somebody left beside it. Windows
# takes its KnownDLLs (kernel32, user32, ws2_32, ...) from System32 whatever
# lies beside the program; every other DLL is searched in the program's
# folder first. So the target loads nothing but KnownDLLs at start: its other
# system DLLs are delay-loaded, and restrictDllSearchToSystem32()
# (system/dll_search.h), linked with it and called by the program, restricts
# the search before the program's static initialisers run and then loads
# them all from System32.
#
# How: -l<name> for every library below finds a delay-load import library
# of the same name (made here with dlltool from mingw-w64's import library)
# before mingw-w64's own. tools/check-imports.sh checks the outcome.
#
# dlltool's x86_64 delay thunk does not preserve xmm0-xmm3: a delay-loaded
# function taking float or double arguments would get garbage on its first
# call. No call in these libraries takes one by value (mingw-w64's headers,
# checked); look again before adding a library.
#
# In script mode this file makes one delay-load library:
#   cmake -DIMPORT_LIBRARY=... -DDELAY_LIBRARY=... -DNM=... -DDLLTOOL=...
#         -DKILL_AT=ON|OFF -P DelayLoad.cmake

if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND ${DLLTOOL} --identify ${IMPORT_LIBRARY}
    OUTPUT_VARIABLE _dll OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${NM} -g --defined-only ${IMPORT_LIBRARY}
    OUTPUT_VARIABLE _symbols COMMAND_ERROR_IS_FATAL ANY)
  # One function thunk per export; data imports cannot be delay-loaded and
  # are left out (a program using one fails to link, visibly).
  set(_def "LIBRARY \"${_dll}\"\nEXPORTS\n")
  string(REGEX MATCHALL "[^\n]+" _lines "${_symbols}")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^[0-9a-fA-F]+ T (.+)$")
      set(_name "${CMAKE_MATCH_1}")
      if(KILL_AT)
        # i686: _Name@N, imported as Name. Only the one underscore the
        # compiler adds goes (REGEX REPLACE "^_" would take every leading
        # one: Winsock's __WSAFDIsSet is named so).
        string(SUBSTRING "${_name}" 1 -1 _name)
      endif()
      string(APPEND _def "  ${_name}\n")
    endif()
  endforeach()
  get_filename_component(_dir ${DELAY_LIBRARY} DIRECTORY)
  get_filename_component(_file ${DELAY_LIBRARY} NAME)
  get_filename_component(_stem ${DELAY_LIBRARY} NAME_WE)
  file(WRITE ${_dir}/${_stem}.def "${_def}")
  set(_kill_at "")
  if(KILL_AT)
    set(_kill_at --kill-at)
  endif()
  execute_process(
    COMMAND ${DLLTOOL} ${_kill_at} --input-def ${_stem}.def --dllname ${_dll}
            --output-delaylib ${_file} --temp-prefix ${_stem}
    WORKING_DIRECTORY ${_dir} COMMAND_ERROR_IS_FATAL ANY)
  return()
endif()

# System DLLs that are not KnownDLLs on every Windows the installer supports
# (7 to 11), as their mingw-w64 import libraries are named. Add any such
# library a restricted program comes to link; check-imports.sh names it.
# Then KnownDLLs that a window's first paint does not need (IDN, the shell,
# Winsock): delay-loaded too, so that they load at their first call, not
# with the program; Windows takes them from System32 whatever the search.
set(KORVANE_DELAY_LOADED_LIBRARIES
  bcrypt crypt32 cryptnet dnsapi dwmapi iphlpapi msimg32 ncrypt oleacc secur32 urlmon
  userenv usp10 uxtheme version winhttp wininet winmm winspool wintrust
  normaliz shell32 ws2_32)

# The delay-load libraries, made once per build tree.
function(_korvane_delay_load_libraries)
  if(TARGET korvane_delay_load_libraries)
    return()
  endif()
  find_program(KORVANE_DLLTOOL ${KORVANE_TRIPLET}-dlltool REQUIRED)
  find_program(KORVANE_NM ${KORVANE_TRIPLET}-nm REQUIRED)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(kill_at ON)
  else()
    set(kill_at OFF)
  endif()
  set(dir ${CMAKE_BINARY_DIR}/delay-load)
  file(MAKE_DIRECTORY ${dir})
  set(outputs "")
  foreach(name IN LISTS KORVANE_DELAY_LOADED_LIBRARIES)
    find_library(KORVANE_IMPORT_LIBRARY_${name} NAMES lib${name}.a REQUIRED)
    set(output ${dir}/lib${name}.a)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DIMPORT_LIBRARY=${KORVANE_IMPORT_LIBRARY_${name}}
              -DDELAY_LIBRARY=${output} -DNM=${KORVANE_NM} -DDLLTOOL=${KORVANE_DLLTOOL}
              -DKILL_AT=${kill_at} -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
      DEPENDS ${KORVANE_IMPORT_LIBRARY_${name}} ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
      COMMENT "Delay-load library for ${name}"
      VERBATIM)
    list(APPEND outputs ${output})
  endforeach()
  add_custom_target(korvane_delay_load_libraries DEPENDS ${outputs})
  set_property(TARGET korvane_delay_load_libraries PROPERTY KORVANE_FILES ${outputs})
  set_property(TARGET korvane_delay_load_libraries PROPERTY KORVANE_DIR ${dir})
endfunction()

function(korvane_restrict_dll_imports target)
  if(NOT WIN32)
    return()
  endif()
  _korvane_delay_load_libraries()
  get_target_property(dir korvane_delay_load_libraries KORVANE_DIR)
  get_target_property(files korvane_delay_load_libraries KORVANE_FILES)
  # Searched before the toolchain's folders: -lcrypt32 finds ours. Named
  # relative to the build tree, where the link runs: the linker orders the
  # import sections by their library's path, so an absolute one would make
  # the program's bytes depend on where the tree lies.
  file(RELATIVE_PATH relative_dir ${CMAKE_BINARY_DIR} ${dir})
  target_link_options(${target} BEFORE PRIVATE "-L${relative_dir}")
  target_link_libraries(${target} PRIVATE korvane::dll_search)
  add_dependencies(${target} korvane_delay_load_libraries)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${files})
endfunction()

# The shipped i686 program is built in a tree of its own (the win32 preset);
# the import check of the x86_64 test build reads it from there too.
if(WIN32)
  set(KORVANE_I686_BUILD_DIR "${PROJECT_SOURCE_DIR}/build/win32" CACHE PATH
    "Build tree of the shipped i686 program, whose imports the tests check too")
endif()
