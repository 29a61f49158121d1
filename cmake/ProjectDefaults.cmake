# Compiler settings shared by every target of ours (not by the dependencies).

add_library(korvane_defaults INTERFACE)
add_library(korvane::defaults ALIAS korvane_defaults)
target_compile_options(korvane_defaults INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
  -Wcast-align -Wformat=2 -Wimplicit-fallthrough
  $<$<BOOL:${KORVANE_WARNINGS_AS_ERRORS}>:-Werror>)

if(WIN32)
  # The ANSI (A) variants of the Windows calls throughout; no min/max macros.
  target_compile_definitions(korvane_defaults INTERFACE
    WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
  # std::wstring's members instantiated where used, not linked whole from
  # libstdc++ (cmake/string_templates.h says why).
  target_compile_options(korvane_defaults INTERFACE
    "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${PROJECT_SOURCE_DIR}/cmake/string_templates.h>")
endif()

if(KORVANE_SANITIZE)
  target_compile_options(korvane_defaults INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(korvane_defaults INTERFACE -fsanitize=address,undefined)
endif()

# One static library per subsystem: korvane_add_library(name sources...)
# makes korvane_<name> with the alias korvane::<name>, its headers included
# as "<folder>/<header>.h" from the top of the tree.
function(korvane_add_library name)
  add_library(korvane_${name} STATIC ${ARGN})
  add_library(korvane::${name} ALIAS korvane_${name})
  target_include_directories(korvane_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(korvane_${name} PUBLIC korvane::base)
  korvane_product_code(korvane_${name})
endfunction()

# The product's own code (its libraries and programs, not the tests) says
# what failed by its answers (base/result.h), never by an exception, and is
# compiled so: no handler tables, no clean-up paths for exceptions that
# nothing of ours throws. Where the C++ library would throw (memory that
# cannot be had) the program ends at once, as an exception nothing catches
# always ended it (app/library_failures.cpp, app/memory.cpp). On i686 also without unwind tables:
# there they serve exceptions and debuggers only, and some 45 KB of the
# shipped program was theirs (x86_64's are the SEH tables Windows itself
# reads; left as they are).
function(korvane_product_code target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions>)
  if(KORVANE_TRIPLET STREQUAL "i686-w64-mingw32")
    target_compile_options(${target} PRIVATE -fno-asynchronous-unwind-tables)
  endif()
endfunction()

# The same commit gives the same program wherever it is built: no build
# paths in the objects (assertions, debugging information) and no link time
# in the PE header. Set for every target of the project. No trailing
# slash: the compiler's working folder, the build tree itself, is recorded
# too; the later map wins where both match.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                    -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
if(WIN32)
  add_link_options(LINKER:--no-insert-timestamp)
  # The shipped build is as small as it links: each function and datum in
  # a section of its own, so that the linker can drop what nothing uses
  # (on i686 the unwind tables, which the linker keeps whole, still hold
  # every C++ function they describe), and no symbols or debugging
  # information in the program. Each program's linker map, <target>.map at
  # the top of the build tree, tells what every library costs
  # (bench/size_report.py).
  # Our code is also optimised at link time: what nothing calls is never
  # emitted, so no unwind table keeps it. One partition: with several,
  # GCC 12 stops with an internal error (binds_to_current_def_p) on
  # extract/zip_reader.cpp.
  add_compile_options($<$<CONFIG:MinSizeRel>:-ffunction-sections> $<$<CONFIG:MinSizeRel>:-fdata-sections>
                      $<$<CONFIG:MinSizeRel>:-flto>)
  add_link_options($<$<CONFIG:MinSizeRel>:-flto> $<$<CONFIG:MinSizeRel>:-flto-partition=one>)
  # GCC seeds the names it makes up in link-time objects at random unless
  # told; seeded by the object's own path in the build tree, the same
  # sources give the same objects, and so the same program.
  foreach(_lang C CXX)
    string(APPEND CMAKE_${_lang}_COMPILE_OBJECT " -frandom-seed=<OBJECT>")
  endforeach()
  add_link_options($<$<CONFIG:MinSizeRel>:LINKER:--gc-sections> $<$<CONFIG:MinSizeRel>:-s>
                   $<$<CONFIG:MinSizeRel>:LINKER:-Map=$<TARGET_PROPERTY:NAME>.map>)
endif()
