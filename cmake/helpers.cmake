# lmx_add_test(<name> SOURCES <files...> LIBS <libs...> [DEFINITIONS <NAME=value...>]
#              [DEPENDS <targets...>] [PREFIX <text>])
# One GoogleTest executable, registered with CTest test by test. Tests run in the
# build directory; fixtures that touch files make and enter a temporary directory.
# DEFINITIONS are compile definitions of the test (fixture folders, programs it
# runs); DEPENDS are targets built before it (the programs it runs); PREFIX goes
# before the name of every test it registers (e2e_config.: `ctest -R e2e` then
# selects them with the other end-to-end runs).
function(lmx_add_test name)
  if(NOT LMX_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "PREFIX" "SOURCES;LIBS;DEFINITIONS;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(ARG_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  endif()
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name} TEST_PREFIX "${ARG_PREFIX}" DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# lmx_add_fuzzer(<name> SOURCES <files...> LIBS <libs...> [SECONDS n])
# A libFuzzer target, run by CTest for a short bounded time from an empty corpus
# plus the seed folder fuzz/seeds/<name> when it exists, through run_fuzzer.sh
# (a TMPDIR of its own, removed when the run ends).
function(lmx_add_fuzzer name)
  if(NOT LMX_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 20)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/corpus_${name})
  file(MAKE_DIRECTORY ${corpus})
  set(seeds ${PROJECT_SOURCE_DIR}/fuzz/seeds/${name})
  if(EXISTS ${seeds})
    add_test(NAME ${name} COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/run_fuzzer.sh $<TARGET_FILE:${name}>
             -max_total_time=${ARG_SECONDS} -rss_limit_mb=2048 ${corpus} ${seeds}
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  else()
    add_test(NAME ${name} COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/run_fuzzer.sh $<TARGET_FILE:${name}>
             -max_total_time=${ARG_SECONDS} -rss_limit_mb=2048 ${corpus}
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()
