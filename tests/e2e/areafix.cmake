# `lmx -A` run as a program in an installation directory.
lmx_add_test(areafix_e2e_test
  SOURCES ${PROJECT_SOURCE_DIR}/netmail/areafix_e2e_test.cpp
  LIBS lmx_areafix_test_support)
if(TARGET areafix_e2e_test)
  target_compile_definitions(areafix_e2e_test PRIVATE LMX_BINARY="$<TARGET_FILE:lmx>")
  add_dependencies(areafix_e2e_test lmx)
endif()
# The whole chain between two nodes on the loopback interface (crashmail and
# binkd on both); skipped without them.
lmx_add_test(areafix_two_nodes_test
  SOURCES ${PROJECT_SOURCE_DIR}/netmail/areafix_two_nodes_test.cpp
  LIBS lmx_areafix_test_support)
if(TARGET areafix_two_nodes_test)
  target_compile_definitions(areafix_two_nodes_test PRIVATE LMX_BINARY="$<TARGET_FILE:lmx>")
  add_dependencies(areafix_two_nodes_test lmx)
endif()
