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
  # The runtimes' options and the leak suppressions, built into every program
  # (cmake/sanitizer_defaults.cpp, kest_sanitize_programs below). The list
  # itself stays in tests/lsan.supp; a change to it configures the build anew.
  set(kest_lsan_supp ${PROJECT_SOURCE_DIR}/tests/lsan.supp)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${kest_lsan_supp})
  file(READ ${kest_lsan_supp} KEST_LSAN_SUPPRESSIONS)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/sanitizer/lsan_suppressions.inc
    CONTENT "constexpr char kLsanSuppressions[] = R\"kest_lsan_supp(@KEST_LSAN_SUPPRESSIONS@)kest_lsan_supp\";\n"
    @ONLY)
  add_library(kest_sanitizer_defaults OBJECT ${PROJECT_SOURCE_DIR}/cmake/sanitizer_defaults.cpp)
  target_include_directories(kest_sanitizer_defaults PRIVATE ${PROJECT_BINARY_DIR}/generated/sanitizer)
  target_link_libraries(kest_sanitizer_defaults PRIVATE kest_options)
endif()

# kest_sanitize_programs(folder): with KEST_SANITIZE, every executable made
# in the folder and the folders below it links the sanitizer defaults. The
# top-level CMakeLists.txt calls it once, when every folder has been read, so
# that no program is left out.
function(kest_sanitize_programs dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_libraries(${target} PRIVATE kest_sanitizer_defaults)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    kest_sanitize_programs(${subdir})
  endforeach()
endfunction()

# Headers that nearly every translation unit parses, compiled once per build
# and reused by every product target: nlohmann/json.hpp (behind Value)
# dominates. Test code has its own (other flags, GoogleTest; tests/). The
# reuse needs the same macros everywhere, hence -pthread (which the drawing
# libraries' flags bring to some targets) on every target, and
# -Winvalid-pch makes a header that cannot be reused an error, not a silent
# slowdown.
set(KEST_PCH_HEADERS
  <nlohmann/json.hpp> <string> <string_view> <vector> <memory> <functional> <optional>
  <algorithm> <mutex> <atomic> <map> <filesystem>)
target_compile_options(kest_options INTERFACE -pthread)
target_link_libraries(kest_options INTERFACE Threads::Threads)
if(KEST_PCH)
  target_compile_options(kest_options INTERFACE -Winvalid-pch)
  add_library(kest_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  target_link_libraries(kest_pch PRIVATE kest_options)
  target_precompile_headers(kest_pch PRIVATE ${KEST_PCH_HEADERS})
endif()

# kest_precompile(target [pch-target]): reuse a shared precompiled header.
function(kest_precompile target)
  set(from kest_pch)
  if(ARGC GREATER 1)
    set(from ${ARGV1})
  endif()
  if(KEST_PCH)
    target_precompile_headers(${target} REUSE_FROM ${from})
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

# kest_test(name sources...): one GoogleTest executable (the caller links the
# libraries it tests and the test support it uses). Its tests are listed
# when ctest runs: one ctest test per test case, or with KEST_TEST_PER_SUITE
# one per suite, run in one process (a sanitized process takes a good part of
# a second to start). A time limit for its tests (seconds) may be set
# beforehand in the variable kest_test_timeout_<name>, and the suites whose
# cases still run one per ctest test with KEST_TEST_PER_SUITE (long suites
# of independent cases, which would keep one core busy for minutes) in the
# list kest_test_split_<name>.
function(kest_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock)
  kest_precompile(${name} kest_test_pch)
  kest_test_code_options(${name})
  # Test files are compiled a few to a unit: their file-local names must
  # differ within a folder. A fixture holding a file-local type is fine there,
  # though GCC warns of it in any file but the first of a unit.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${KEST_UNITY_TESTS} UNITY_BUILD_BATCH_SIZE 6)
  target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  # Every test writes what it keeps under the build tree and sees only the
  # test fonts (KEST_TEST_FONTCONFIG, set by tests/CMakeLists.txt).
  set(artifacts "KEST_TEST_OUTPUT=${PROJECT_BINARY_DIR}/test-artifacts")
  set(timeout "${kest_test_timeout_${name}}")
  if(KEST_TEST_PER_SUITE)
    set(listing ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
    file(GENERATE OUTPUT ${listing} CONTENT
      "include(\"${PROJECT_SOURCE_DIR}/cmake/gtest_suites.cmake\")\nkest_add_test_suites(\"$<TARGET_FILE:${name}>\" \"${CMAKE_CURRENT_BINARY_DIR}\" \"${artifacts};FONTCONFIG_FILE=${KEST_TEST_FONTCONFIG}\" \"${timeout}\" \"${kest_test_split_${name}}\")\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${listing})
  else()
    # gtest_discover_tests flattens its properties into one list, so each
    # variable comes in a property of its own.
    set(properties ENVIRONMENT "${artifacts}" ENVIRONMENT_MODIFICATION "FONTCONFIG_FILE=set:${KEST_TEST_FONTCONFIG}")
    if(timeout)
      list(APPEND properties TIMEOUT ${timeout})
    endif()
    include(GoogleTest)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES ${properties})
  endif()
endfunction()
