# Shared build settings and helpers for every component.

# The folder under platform/ whose sources implement the system operations.
if(WIN32)
  set(QM_OS win32)
else()
  set(QM_OS linux)
endif()

# The arguments that give a test script which starts a built program the
# cross build's emulator (wine): the script runs ${EMULATOR} ${TOOL} ...
set(QM_TOOL_EMULATOR "")
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(QM_TOOL_EMULATOR -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR})
endif()

find_program(QM_CCACHE ccache)
if(QM_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${QM_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QM_CCACHE})
endif()

set(QM_WARNINGS -Wall -Wextra -Werror
  # GCC 12 reports false positives through inlined standard containers at -O2
  # (and, for string concatenation, overlapping copies at -O3).
  $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>
  $<$<CXX_COMPILER_ID:GNU>:-Wno-stringop-overflow>
  $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>
)

if(QM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  # Position-dependent programs: the checks' static records hold millions of
  # pointers, which a position-independent program carries as relocations
  # (a third of each test program's size).
  add_link_options(-fsanitize=address,undefined -no-pie)
  # The undefined-behaviour checks leave a static record for every check in
  # every copy of an inline function. AddressSanitizer would give each record
  # a red zone and a descriptor in one per-object table, which keeps them all:
  # two thirds of each test program, and a build bigger than the CI disk has
  # room for. Without global red zones, and with every function and record in
  # a section of its own, the linker drops the records of the copies it drops.
  # Overruns of global arrays are still caught where they are indexed (the
  # bounds check); heap and stack checks are unchanged.
  add_compile_options(-ffunction-sections -fdata-sections)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options("SHELL:-mllvm -asan-globals=0")  # clang's spelling (the fuzz builds)
  else()
    add_compile_options(--param=asan-globals=0)
  endif()
  add_link_options(-Wl,--gc-sections)
  add_compile_definitions(QM_SANITIZED=1)
endif()
# Set when any sanitizer runtime is linked (they need dynamic linking).
if(QM_SANITIZE OR QM_TSAN)
  set(QM_ANY_SANITIZER ON)
else()
  set(QM_ANY_SANITIZER OFF)
endif()
# ThreadSanitizer, for the components whose threads share state.
if(QM_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  add_compile_definitions(QM_SANITIZED=1 QM_TSAN=1)
endif()

# libFuzzer targets (clang only): every library gets coverage instrumentation
# so that the fuzzers see into it; combine with QM_SANITIZE for ASan+UBSan.
option(QM_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(QM_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QM_FUZZ needs clang (libFuzzer)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Precompiled headers, for builds that start cold and compile everything once
# (the Windows stage): about half of what a library or test source costs to
# compile is parsing the same standard, framework and core headers again. The
# sources still include what they use, which the other builds check.
option(QM_PRECOMPILED_HEADERS "Precompile the common headers of the large libraries and of the test programs" OFF)
# qm_precompiled_headers(<target> <headers...>): the standard headers most
# sources include and the target's most included headers (paths from the
# repository root), precompiled for the target.
function(qm_precompiled_headers target)
  set(headers ${ARGN})
  list(TRANSFORM headers PREPEND "${CMAKE_SOURCE_DIR}/")
  target_precompile_headers(${target} PRIVATE <algorithm> <array> <cmath> <cstdint> <cstring> <functional>
    <limits> <memory> <optional> <span> <string> <string_view> <utility> <vector> ${headers})
  # GCC 12 inlines differently over the precompiled header and then reports
  # out-of-bounds copies in std::string's moves that cannot happen; the
  # builds without precompiled headers keep the check.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds>)
endfunction()

# qm_library(<name> <sources...> [DEPS <libs...>] [PRECOMPILED <headers...>])
# One static library per component folder; headers sit beside the sources and
# are included by their path from the repository root. PRECOMPILED names the
# library's most included headers, precompiled when QM_PRECOMPILED_HEADERS is on.
function(qm_library name)
  cmake_parse_arguments(A "" "" "DEPS;PRECOMPILED" ${ARGN})
  add_library(${name} STATIC ${A_UNPARSED_ARGUMENTS})
  target_compile_options(${name} PRIVATE ${QM_WARNINGS})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  if(QM_PRECOMPILED_HEADERS AND A_PRECOMPILED)
    qm_precompiled_headers(${name} ${A_PRECOMPILED})
  endif()
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
endfunction()

# qm_program(<name> <sources...> [DEPS <libs...>] [UNMETERED])
# A program of the widget helper side has every heap block charged through the
# memory meter; UNMETERED leaves the global allocator alone (the updater).
function(qm_program name)
  cmake_parse_arguments(A "UNMETERED" "" "DEPS" ${ARGN})
  add_executable(${name} ${A_UNPARSED_ARGUMENTS})
  target_compile_options(${name} PRIVATE ${QM_WARNINGS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  qm_windows_static(${name})
  if(NOT A_UNMETERED)
    target_link_libraries(${name} PRIVATE kelvo_meter_global)
  endif()
endfunction()

# Compile options of the test programs' own sources alone, after the build's
# (the Windows stage builds them unoptimised, which is quicker: what they check
# is the libraries, which keep the build's options).
set(QM_TEST_COMPILE_OPTIONS "" CACHE STRING "Compile options added to the sources of every test program")

# qm_test(<name> <sources...> [DEPS <libs...>] [UNMETERED] [LABELS <labels...>] [WINDOWS_TIMEOUT <s>]
#         [PRECOMPILED <headers...>])
# A GoogleTest executable registered with CTest; cases are discovered when the
# tests run, so building stays cheap. Under wine the whole executable is one
# test with a timeout of 60 s, or WINDOWS_TIMEOUT for the larger suites
# (which also start first).
function(qm_test name)
  cmake_parse_arguments(A "UNMETERED" "WINDOWS_TIMEOUT" "DEPS;LABELS;PRECOMPILED" ${ARGN})
  add_executable(${name} ${A_UNPARSED_ARGUMENTS})
  target_compile_options(${name} PRIVATE ${QM_WARNINGS} ${QM_TEST_COMPILE_OPTIONS})
  # With QM_PRECOMPILED_HEADERS, GoogleTest's header is precompiled once for
  # every test program: they share the options it is compiled with, and
  # -Winvalid-pch stops the build where one does not. A large test program
  # that names its most included headers (PRECOMPILED) has its own.
  if(QM_PRECOMPILED_HEADERS AND A_PRECOMPILED)
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h>)
    qm_precompiled_headers(${name} ${A_PRECOMPILED})
  elseif(QM_PRECOMPILED_HEADERS)
    if(NOT TARGET qm_test_headers)
      file(WRITE ${CMAKE_BINARY_DIR}/qm_test_headers.cpp "// The test programs' precompiled headers.\n")
      add_library(qm_test_headers OBJECT ${CMAKE_BINARY_DIR}/qm_test_headers.cpp)
      target_compile_options(qm_test_headers PRIVATE ${QM_WARNINGS} ${QM_TEST_COMPILE_OPTIONS})
      target_include_directories(qm_test_headers PRIVATE ${CMAKE_SOURCE_DIR})
      target_link_libraries(qm_test_headers PRIVATE GTest::gtest GTest::gmock)
      target_compile_definitions(qm_test_headers PRIVATE
        QM_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QM_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
      target_precompile_headers(qm_test_headers PRIVATE <gtest/gtest.h>)
      # The header is reused by executables, compiled -fPIE: an object
      # library's position-independent flag (-fPIC) would not match it.
      set_target_properties(qm_test_headers PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      if(CMAKE_POSITION_INDEPENDENT_CODE AND NOT WIN32)
        target_compile_options(qm_test_headers PRIVATE -fPIE)
      endif()
    endif()
    target_precompile_headers(${name} REUSE_FROM qm_test_headers)
    # As in qm_precompiled_headers: GCC 12's false out-of-bounds reports over a precompiled header.
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds>)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  # The conformance data folder reaches the tests through the environment
  # (testing/shared_data.h), so that moving the data rebuilds nothing.
  target_compile_definitions(${name} PRIVATE
    QM_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QM_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  if(NOT A_UNMETERED)
    target_link_libraries(${name} PRIVATE kelvo_meter_global)
  endif()
  if(WIN32)
    # Under wine every process start is slow: one test per executable. The
    # executables land beside the programs they start.
    qm_windows_static(${name})
    if(DEFINED QM_WINDOWS_EXCLUDED_${name})
      add_test(NAME ${name} COMMAND ${name} "--gtest_filter=-${QM_WINDOWS_EXCLUDED_${name}}")
    else()
      add_test(NAME ${name} COMMAND ${name})
    endif()
    if(NOT A_WINDOWS_TIMEOUT)
      set(A_WINDOWS_TIMEOUT 60)
    endif()
    # The longer a test may take, the earlier it starts, so that the run
    # does not end on one long test alone.
    set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}" TIMEOUT ${A_WINDOWS_TIMEOUT} COST ${A_WINDOWS_TIMEOUT}
      ENVIRONMENT "QM_SHARED_DIR=${QM_SHARED_DIR}")
  else()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QM_SHARED_DIR=${QM_SHARED_DIR}" LABELS "${A_LABELS}")
  endif()
endfunction()

# qm_data_missing_test(<name> <path>): stands in for a CTest test whose
# conformance data (<path>) is absent: it is skipped with a line naming the
# path and how to point at the data, and fails under CI (CI=true).
function(qm_data_missing_test name path)
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} "-DDATA=${path}" -P ${CMAKE_SOURCE_DIR}/cmake/data_missing.cmake)
  set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "skipped: no conformance data")
endfunction()

# qm_benchmark(<name> <sources...> [DEPS <libs...>] [TIMED_TOOL])
# Each benchmark program is also a test (label "benchmarks") that runs every
# case once, at the shortest time the library takes (one iteration where a
# case sets no count of its own), so that a case that no longer runs to its
# end fails the build's tests rather than the next person who times it. A
# TIMED_TOOL has a main and arguments of its own: its test runs it with none.
function(qm_benchmark name)
  if(NOT QM_BENCHMARKS OR NOT benchmark_FOUND)
    return()
  endif()
  cmake_parse_arguments(A "TIMED_TOOL" "" "DEPS" ${ARGN})
  add_executable(${name} ${A_UNPARSED_ARGUMENTS})
  target_compile_options(${name} PRIVATE ${QM_WARNINGS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark kelvo_meter_global)
  if(NOT WIN32)
    if(A_TIMED_TOOL)
      add_test(NAME ${name} COMMAND ${name})
    else()
      add_test(NAME ${name} COMMAND ${name} --benchmark_min_time=0)
    endif()
    set_tests_properties(${name} PROPERTIES LABELS benchmarks)
  endif()
endfunction()

# qm_windows_static(<target>): every Windows executable carries its C and C++
# runtimes and the thread library, so nothing is looked up beside it. Its
# main thread reserves 8 MiB of stack, as a Linux main thread has, so that the
# stack budgets of the parser, the analysis and the engine's guard (sized for
# the 8 MiB script thread) hold on the main thread too.
function(qm_windows_static target)
  if(WIN32)
    target_link_options(${target} PRIVATE -static -Wl,--stack,8388608)
  endif()
endfunction()

# qm_static(<target>): links a program as a static position-independent
# executable, as the widget helper must be (no shared library is ever loaded
# into it). Sanitizer runtimes need dynamic linking, so sanitizer builds skip it.
function(qm_static target)
  if(WIN32)
    qm_windows_static(${target})
  elseif(NOT QM_ANY_SANITIZER)
    target_link_options(${target} PRIVATE -static-pie)
  endif()
endfunction()

# qm_fuzzer(<name> <sources...> [DEPS <libs...>] [UNMETERED])
# A libFuzzer target, built only with QM_FUZZ=ON; it lands in <build>/bin.
function(qm_fuzzer name)
  if(NOT QM_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "UNMETERED" "" "DEPS" ${ARGN})
  add_executable(${name} ${A_UNPARSED_ARGUMENTS})
  target_compile_options(${name} PRIVATE ${QM_WARNINGS} -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  if(NOT A_UNMETERED)
    target_link_libraries(${name} PRIVATE kelvo_meter_global)
  endif()
endfunction()
