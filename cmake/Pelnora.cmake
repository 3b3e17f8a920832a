# Shared compile settings for every target of the project.
add_library(pelnora_options INTERFACE)
target_compile_options(pelnora_options INTERFACE -Wall -Wextra)
if(PELNORA_WERROR)
  target_compile_options(pelnora_options INTERFACE -Werror)
endif()
if(PELNORA_SANITIZE)
  # GCC's UBSan leaves out a float past the range of the int it is converted
  # to, and a float division by zero (no undefined behaviour to the
  # compiler); the game's code means neither, so both stop a test too.
  target_compile_options(pelnora_options INTERFACE
    -fsanitize=address,undefined,float-cast-overflow,float-divide-by-zero -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined,float-cast-overflow,float-divide-by-zero)
  # Unoptimised code runs the replays and the software device's per-pixel
  # kernels many times slower than the sanitizers themselves cost; -O1 with
  # frame pointers and line tables keeps the reports readable (every frame,
  # inlined ones too, with its file and line). Full debug info (-g) would
  # add the locals' descriptions, which no report reads, at nearly twice the
  # compile time of the largest files and three times the objects' size.
  # A target that sets PELNORA_UNOPTIMISED (the tests' own files, see
  # pelnora_test) is compiled at -O0 instead, its precompiled header with it.
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(pelnora_options INTERFACE
      $<IF:$<BOOL:$<TARGET_PROPERTY:PELNORA_UNOPTIMISED>>,-O0,-O1> -g1)
  endif()
  target_link_options(pelnora_options INTERFACE -fsanitize=address,undefined,float-cast-overflow,float-divide-by-zero)
endif()
if(PELNORA_FUZZ)
  # Coverage for libFuzzer in everything the harnesses reach; the harnesses
  # themselves link the fuzzer's main (fuzz/CMakeLists.txt).
  target_compile_options(pelnora_options INTERFACE -fsanitize=fuzzer-no-link)
  target_link_options(pelnora_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# pelnora_subsystem(<name> [PUBLIC deps...] [PRIVATE deps...])
# One static library per folder under src/, made of every .cpp in it.
function(pelnora_subsystem name)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    # A folder that has no code yet still gives a library, so its users link.
    set(srcs ${CMAKE_CURRENT_BINARY_DIR}/empty_${name}.cpp)
    file(WRITE ${srcs} "namespace { [[maybe_unused]] int pelnora_empty_${name}; }\n")
  endif()
  add_library(pelnora_${name} STATIC ${srcs})
  target_include_directories(pelnora_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(pelnora_${name} PUBLIC pelnora_options ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# pelnora_test(<subsystem> [OWN_PCH] deps...)
# One GoogleTest binary per subsystem, made of every .cpp under tests/<subsystem>,
# linked with pelnora_<subsystem> when there is one, the shared doubles and `deps`.
# Its main() (tests/support/TestMain.cpp) sets the headless environment.
# It reuses the tests' precompiled header (pelnora_test_pch), or with OWN_PCH
# precompiles the same headers for itself: a binary whose `deps` bring flags
# that the standard headers read (SDL's -D_REENTRANT, say) would have the
# shared one refused.
# The scripted players (*Player.cpp) are not among them: they are built once,
# optimised, in pelnora_test_players (tests/Players.cmake), which a binary
# that plays links.
function(pelnora_test name)
  cmake_parse_arguments(ARG "OWN_PCH" "" "" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "Player\\.cpp$")
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  # In the sanitized check build the tests' own files are compiled without
  # optimisation: they are mostly set-up and assertions, which run once, and
  # -O1 makes them three to four times slower to compile. The code they
  # drive (the libraries) stays at -O1, and so do the scripted players,
  # which search the boards at every step of the replays.
  if(PELNORA_SANITIZE AND CMAKE_BUILD_TYPE STREQUAL "Debug")
    set_target_properties(test_${name} PROPERTIES PELNORA_UNOPTIMISED ON)
  endif()
  if(ARG_OWN_PCH)
    target_precompile_headers(test_${name} PRIVATE ${PELNORA_TEST_PCH_HEADERS})
  else()
    target_precompile_headers(test_${name} REUSE_FROM pelnora_test_pch)
  endif()
  pelnora_ccache_pch(test_${name})
  # The folder's own library comes with it, named or not.
  set(own)
  if(TARGET pelnora_${name})
    set(own pelnora_${name})
  endif()
  target_link_libraries(test_${name} PRIVATE ${own} pelnora_test_support ${ARG_UNPARSED_ARGUMENTS} GTest::gtest GTest::gmock)
  # Parameterised cases are named by their tables; the parameter's bytes
  # would only make the names unreadable.
  gtest_discover_tests(test_${name}
    NO_PRETTY_VALUES
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      TIMEOUT 300)
endfunction()

# pelnora_test_pch()
# GoogleTest's header and the standard headers with it, parsed once for every
# test binary (pelnora_test_pch, which each test binary reuses) instead of
# once per file: about a third of a test file's compile time. The header
# check (cmake/HeaderCheck.cmake) still compiles each header of src/ without
# it, so a header that forgets an include is still found.
set(PELNORA_TEST_PCH_HEADERS <gtest/gtest.h> <memory> <string> <vector>)
function(pelnora_test_pch)
  set(stub ${CMAKE_CURRENT_BINARY_DIR}/pelnora_test_pch.cpp)
  file(WRITE ${stub} "namespace { [[maybe_unused]] int pelnora_test_pch; }\n")
  add_library(pelnora_test_pch OBJECT ${stub})
  # The tests' flags exactly: a header precompiled with others is refused.
  if(PELNORA_SANITIZE AND CMAKE_BUILD_TYPE STREQUAL "Debug")
    set_target_properties(pelnora_test_pch PROPERTIES PELNORA_UNOPTIMISED ON)
  endif()
  target_link_libraries(pelnora_test_pch PRIVATE pelnora_options GTest::gtest)
  target_precompile_headers(pelnora_test_pch PRIVATE ${PELNORA_TEST_PCH_HEADERS})
  pelnora_ccache_pch(pelnora_test_pch)
endfunction()

# pelnora_ccache_pch(<target>)
# ccache caches files built on a precompiled header only when told that the
# header's macros and time stamps may be trusted.
function(pelnora_ccache_pch target)
  if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;${CMAKE_CXX_COMPILER_LAUNCHER}")
  endif()
endfunction()
