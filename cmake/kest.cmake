# Common compile settings for every Kest target.
add_library(kest_options INTERFACE)
target_include_directories(kest_options INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated/include)
target_compile_options(kest_options INTERFACE -Wall -Wextra -Wno-unused-parameter)
target_compile_definitions(kest_options INTERFACE
  KEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  KEST_BUILD_DIR="${PROJECT_BINARY_DIR}")
if(KEST_WERROR)
  target_compile_options(kest_options INTERFACE -Werror)
  # GCC 12 reports out-of-bounds accesses inside std::string that cannot happen
  # (its bugs 105329 and 105651), more often with precompiled headers; they stay
  # warnings there.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(kest_options INTERFACE
      -Wno-error=array-bounds -Wno-error=stringop-overflow -Wno-error=restrict)
  endif()
endif()
# lld links the many test programs several times faster than the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" KEST_HAVE_LLD)
if(KEST_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()
if(KEST_SANITIZE)
  # Line tables are all a sanitizer report needs; full debug info costs a
  # third of the build.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -g1)
  add_link_options(-fsanitize=address,undefined)
endif()

# Headers that nearly every translation unit parses: compiled once per target.
# nlohmann/json.hpp (behind Value) dominates; GoogleTest for the test programs.
set(KEST_PCH_HEADERS
  <nlohmann/json.hpp> <string> <string_view> <vector> <memory> <functional> <optional>
  <algorithm> <mutex> <atomic> <map> <filesystem>)
function(kest_precompile target)
  if(KEST_PCH)
    target_precompile_headers(${target} PRIVATE ${KEST_PCH_HEADERS} ${ARGN})
  endif()
endfunction()

# kest_library(name folder [deps...]): one static library from every .cpp in a folder.
function(kest_library name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT srcs)
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC kest_options ${ARGN})
  kest_precompile(${name})
endfunction()

# Test code needs line tables, not full debug info, and no optimisation past
# -O1 (the libraries it tests keep the build type's flags): halves its build.
function(kest_test_code_options target)
  target_compile_options(${target} PRIVATE -g1 $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
endfunction()

# kest_test(name sources...): one GoogleTest executable.
function(kest_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE kest_all kest_testsupport GTest::gtest GTest::gmock)
  kest_precompile(${name} <gtest/gtest.h>)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "KEST_TEST_OUTPUT=${PROJECT_BINARY_DIR}/test-artifacts")
endfunction()
