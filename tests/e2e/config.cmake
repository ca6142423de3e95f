# The Import & Export Configuration editor in the real lmx, in tmux. Registered
# with the prefix "e2e_config." so that `ctest -R e2e` selects these runs with
# the other end-to-end tests.
if(TARGET lmx)
  add_executable(config_e2e_test ${CMAKE_CURRENT_LIST_DIR}/config_e2e_test.cpp)
  target_link_libraries(config_e2e_test PRIVATE GTest::gtest GTest::gtest_main)
  target_include_directories(config_e2e_test PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(config_e2e_test PRIVATE LMX_BINARY="$<TARGET_FILE:lmx>")
  add_dependencies(config_e2e_test lmx)
  include(GoogleTest)
  gtest_discover_tests(config_e2e_test TEST_PREFIX "e2e_config." DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endif()
