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
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(pelnora_options INTERFACE -O1 -g1)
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

# pelnora_test(<subsystem> deps...)
# One GoogleTest binary per subsystem, made of every .cpp under tests/<subsystem>,
# linked with pelnora_<subsystem> when there is one, the shared doubles and `deps`.
# Its main() (tests/support/TestMain.cpp) sets the headless environment.
function(pelnora_test name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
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
    set(unoptimised ${srcs})
    list(FILTER unoptimised EXCLUDE REGEX "Player\\.cpp$")
    set_source_files_properties(${unoptimised} PROPERTIES COMPILE_OPTIONS -O0)
  endif()
  # The folder's own library comes with it, named or not.
  set(own)
  if(TARGET pelnora_${name})
    set(own pelnora_${name})
  endif()
  target_link_libraries(test_${name} PRIVATE ${own} pelnora_test_support ${ARGN} GTest::gtest GTest::gmock)
  # Parameterised cases are named by their tables; the parameter's bytes
  # would only make the names unreadable.
  gtest_discover_tests(test_${name}
    NO_PRETTY_VALUES
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      TIMEOUT 300)
endfunction()
