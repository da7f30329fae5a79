# Build options shared by every component.

option(LUMRA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(LUMRA_BUILD_TESTS "Build the unit tests" ON)
option(LUMRA_BUILD_BENCHMARKS "Build the benchmarks" ON)
option(LUMRA_BUILD_CUDA "Build the GPU back end qiv_cuda where nvcc is available" ON)

# Release builds keep their assertions: internal invariants are checked in
# production too, and a failed check is reported, not ignored.
string(REPLACE "-DNDEBUG" "" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")
string(REPLACE "-DNDEBUG" "" CMAKE_C_FLAGS_RELEASE "${CMAKE_C_FLAGS_RELEASE}")
string(REPLACE "-DNDEBUG" "" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # Paths below the checkout are hashed relative to it (and the working folder
  # not at all), so clones of the same tree in other folders share the cache.
  # On a miss the compiler gets the unit ccache has already preprocessed
  # (CCACHE_NOCPP2) instead of preprocessing it a second time, which cost
  # about 8% of a cold Release build's CPU time. (Depend mode would save as
  # much, but it gives up the preprocessed-form hits that the unity batches,
  # which name their sources by absolute path, get in another clone.)
  set(lumra_ccache ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
      CCACHE_NOCPP2=1 ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${lumra_ccache})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${lumra_ccache})
  set(CMAKE_CUDA_COMPILER_LAUNCHER ${lumra_ccache})
endif()

# Warnings for our own targets only (the BLAKE3 C sources are not ours).
add_library(lumra_warnings INTERFACE)
target_compile_options(lumra_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wno-missing-field-initializers>
  # GCC 12 reports false -Wrestrict positives inside libstdc++ string copies.
  $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)

# Compiler notes shared by every tree.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
    message(FATAL_ERROR "clang ${CMAKE_CXX_COMPILER_VERSION} cannot use libstdc++ 12's std::expected; use clang 16 or later")
  endif()
  # libstdc++ 12 offers std::expected only when __cpp_concepts announces the
  # complete C++20 concepts; clang 16 implements them (conditionally trivial
  # special members) but still announces the older value.
  add_compile_options(
    "$<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L;-Wno-builtin-macro-redefined;-Wno-macro-redefined>")
endif()

# The sanitizer tree (AddressSanitizer and UndefinedBehaviorSanitizer) runs the
# fast unit tests, the Python tests against its build of the module and, built
# with clang, the fuzz targets: light optimisation and line tables keep its
# build short while stack traces stay readable. Under clang the libraries and
# the fuzz targets also carry libFuzzer's coverage instrumentation
# (-fsanitize=fuzzer-no-link), so one tree serves the tests and the fuzz
# targets; only the fuzz targets link libFuzzer itself.
set(LUMRA_BUILD_FUZZERS OFF)
if(LUMRA_SANITIZE)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(lumra_line_tables -gline-tables-only)
  else()
    set(lumra_line_tables -g1)
  endif()
  foreach(lang C CXX)
    set(CMAKE_${lang}_FLAGS_RELWITHDEBINFO "-O1 ${lumra_line_tables}")
  endforeach()
  set(LUMRA_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:${LUMRA_SANITIZER_FLAGS}>")
  add_link_options(${LUMRA_SANITIZER_FLAGS})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Targets that no fuzz target links (the tests, the Python module) set
    # LUMRA_NO_FUZZ_COVERAGE: the instrumentation would only cost compile time.
    add_compile_options(
      "$<$<AND:$<COMPILE_LANGUAGE:C,CXX>,$<NOT:$<BOOL:$<TARGET_PROPERTY:LUMRA_NO_FUZZ_COVERAGE>>>>:-fsanitize=fuzzer-no-link>")
    set(LUMRA_BUILD_FUZZERS ON)
  endif()
endif()

# Unity builds: a target's sources are compiled in batches of
# LUMRA_UNITY_BATCH_SIZE, so the heavy headers and the template instances they
# share are compiled once per batch instead of once per file. File-local names
# must therefore be unique within a target. Sources named after an instruction
# set (`*_avx2.cpp`, `*_avx512*.cpp`, ...) are compiled alone: their target
# pragmas must not reach portable code.
option(LUMRA_UNITY_BUILD "Compile each target's sources in batches" ON)
set(LUMRA_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")

function(lumra_unity target)
  if(NOT LUMRA_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${LUMRA_UNITY_BATCH_SIZE})
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    if(source MATCHES "_(sse[0-9]*|avx[0-9]*|avx512[a-z_]*)\\.(c|cpp)$")
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# lumra_component(<name> SOURCES ... DEPS ...): a static library whose headers
# are included by their path from the repository root ("trovek/field/goldilocks.hpp").
function(lumra_component name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE lumra_warnings)
  lumra_unity(${name})
endfunction()
