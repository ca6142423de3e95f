# `lmx -A` run as a program in an installation directory, and the whole chain
# between two nodes on the loopback interface (crashmail and binkd on both;
# skipped without them).
foreach(test areafix_e2e_test areafix_two_nodes_test)
  lmx_add_test(${test}
    SOURCES ${PROJECT_SOURCE_DIR}/netmail/${test}.cpp
    LIBS lmx_areafix_test_support)
  if(TARGET ${test})
    target_compile_definitions(${test} PRIVATE LMX_BINARY="$<TARGET_FILE:lmx>")
    add_dependencies(${test} lmx)
  endif()
endforeach()
