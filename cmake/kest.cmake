# Common compile settings for every Kest target.
add_library(kest_options INTERFACE)
target_include_directories(kest_options INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated/include)
target_compile_options(kest_options INTERFACE -Wall -Wextra -Wno-unused-parameter)
target_compile_definitions(kest_options INTERFACE
  KEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  KEST_BUILD_DIR="${PROJECT_BINARY_DIR}")
if(KEST_WERROR)
  target_compile_options(kest_options INTERFACE -Werror)
endif()
if(KEST_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# kest_library(name folder [deps...]): one static library from every .cpp in a folder.
function(kest_library name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT srcs)
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC kest_options ${ARGN})
endfunction()

# kest_test(name sources...): one GoogleTest executable.
function(kest_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE kest_all kest_testsupport GTest::gtest GTest::gmock)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "KEST_TEST_OUTPUT=${PROJECT_BINARY_DIR}/test-artifacts")
endfunction()
