# Build-wide options: warnings, symbol visibility, sanitizers and fuzzing.

option(VEK_WERROR "Treat compiler warnings as errors" OFF)
set(VEK_SANITIZE "" CACHE STRING "Sanitizers to build with: '', 'address,undefined' or 'thread'")
option(VEK_FUZZ "Build libFuzzer targets (needs clang)" OFF)
option(VEK_BENCH "Build Google Benchmark programs in bench/" OFF)
option(VEK_BUILD_VIEWER "Build the Qt viewer" ON)

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# Every library exports only what it marks: the two audio libraries each carry their own
# copy of the processing library, and their registries must not merge at load time.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

find_program(VEK_CCACHE ccache)
if(VEK_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${VEK_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${VEK_CCACHE})
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
if(VEK_WERROR)
  add_compile_options(-Werror)
endif()

if(VEK_SANITIZE)
  add_compile_options(-fsanitize=${VEK_SANITIZE} -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${VEK_SANITIZE})
  if(VEK_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()

if(VEK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VEK_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Links a shared library so that the static libraries inside it keep their symbols hidden.
function(vek_hide_static_symbols target)
  target_link_options(${target} PRIVATE "LINKER:--exclude-libs,ALL")
endfunction()

# vek_export_only(target NAMESPACE ns...): a linker version script that keeps every symbol of a
# shared library local except the C++ symbols of the given namespaces (and their type info and
# vtables). Standard-library templates instantiated inside the library then stay private too.
function(vek_export_only target)
  cmake_parse_arguments(ARG "" "" "NAMESPACE" ${ARGN})
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports.map)
  set(patterns "")
  foreach(ns ${ARG_NAMESPACE})
    string(APPEND patterns "      ${ns}::*;\n      typeinfo?for?${ns}::*;\n"
                           "      typeinfo?name?for?${ns}::*;\n      vtable?for?${ns}::*;\n")
  endforeach()
  file(WRITE ${script} "{\n  global:\n    extern \"C++\" {\n${patterns}    };\n  local:\n    *;\n};\n")
  target_link_options(${target} PRIVATE "LINKER:--version-script=${script}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()
