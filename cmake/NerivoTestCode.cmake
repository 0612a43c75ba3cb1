# Test programs and their support code compile for a quick build: the code
# they exercise keeps the build type's optimisation, while the tests' own
# code gains nothing from it, and most of a test file's compile time is the
# same framework headers parsed again in every file. So test code builds at
# -O1 with line tables only (enough for the sanitizers' stack traces and a
# debugger's backtrace), and each test program parses its common headers
# once, as a precompiled header.
#
#   nerivo_test_code(<target> [HEADERS <header>...] [UNITY])
#
# UNITY compiles the program's files in batches, each batch as one
# translation unit: the framework's templates are then instantiated and
# emitted once a batch instead of once a file.
function(nerivo_test_code target)
    cmake_parse_arguments(ARG "UNITY" "" "HEADERS" ${ARGN})
    if(ARG_UNITY)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    endif()
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-O1> $<$<COMPILE_LANGUAGE:CXX>:-g1>)
    foreach(header IN LISTS ARG_HEADERS)
        # C sources of a test program (header checks) take no C++ headers.
        string(REPLACE ">" "$<ANGLE-R>" header "${header}")
        target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
    endforeach()
endfunction()

# What nearly every test file includes.
set(NERIVO_TEST_PCH_HEADERS
    <gtest/gtest.h> <algorithm> <chrono> <cstring> <filesystem> <fstream> <functional> <map> <memory>
    <optional> <sstream> <string> <thread> <vector>)

# A test's time limit only catches a hang: it stands far above what a test
# needs on a small machine that other work keeps busy. Listing a program's
# tests at build time runs it, on that same machine.
set(NERIVO_TEST_TIMEOUT 300 CACHE STRING "Seconds a test may run before it counts as hung")
set(NERIVO_TEST_DISCOVERY_TIMEOUT 120 CACHE STRING "Seconds a test program may take to list its tests")
