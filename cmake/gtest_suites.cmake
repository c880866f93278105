# Read by ctest (a test include file): registers one test per GoogleTest
# suite of a test program, run with a filter on that suite; `timeout`
# (seconds, may be empty) limits each. The suites named in `split` (a list,
# may be empty) are registered one test per test case instead, for suites
# whose cases are long and independent.
function(kest_add_test_suites program workdir environment timeout split)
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
  set(per_case FALSE)
  foreach(line IN LISTS lines)
    # Suite lines start in the first column: "Suite." or "Prefix/Suite.  # TypeParam = ...";
    # their cases follow indented: "  Case" or "  Case/0  # GetParam() = ...".
    if(line MATCHES "^([^ #][^ ]*)\\.")
      set(suite "${CMAKE_MATCH_1}")
      list(FIND split "${suite}" at)
      set(per_case FALSE)
      if(at GREATER -1)
        set(per_case TRUE)
        continue()
      endif()
      set(test "${name}:${suite}")
      set(filter "${suite}.*")
    elseif(per_case AND line MATCHES "^  ([^ #]+)")
      set(test "${name}:${suite}.${CMAKE_MATCH_1}")
      set(filter "${suite}.${CMAKE_MATCH_1}")
    else()
      continue()
    endif()
    add_test("${test}" "${program}" "--gtest_filter=${filter}")
    set_tests_properties("${test}" PROPERTIES WORKING_DIRECTORY "${workdir}" ENVIRONMENT "${environment}")
    if(timeout)
      set_tests_properties("${test}" PROPERTIES TIMEOUT "${timeout}")
    endif()
  endforeach()
endfunction()
