# Read by ctest (a test include file): registers one test per GoogleTest
# suite of a test program, run with a filter on that suite; `timeout`
# (seconds, may be empty) limits each.
function(kest_add_test_suites program workdir environment timeout)
  get_filename_component(name "${program}" NAME)
  if(NOT EXISTS "${program}")
    add_test("${name}_NOT_BUILT" "${name}_NOT_BUILT")
    return()
  endif()
  execute_process(COMMAND "${program}" --gtest_list_tests
    WORKING_DIRECTORY "${workdir}"
    OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    # Listing failed: a test that runs the listing again shows why.
    add_test("${name}_LIST_FAILED" "${program}" --gtest_list_tests)
    return()
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    # Suite lines start in the first column: "Suite." or "Prefix/Suite.  # TypeParam = ..."
    if(line MATCHES "^([^ #][^ ]*)\\.")
      set(suite "${CMAKE_MATCH_1}")
      set(test "${name}:${suite}")
      add_test("${test}" "${program}" "--gtest_filter=${suite}.*")
      set_tests_properties("${test}" PROPERTIES WORKING_DIRECTORY "${workdir}" ENVIRONMENT "${environment}")
      if(timeout)
        set_tests_properties("${test}" PROPERTIES TIMEOUT "${timeout}")
      endif()
    endif()
  endforeach()
endfunction()
