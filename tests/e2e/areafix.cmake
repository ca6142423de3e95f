# `lmx -A` run as a program in an installation directory, and the whole chain
# between two nodes on the loopback interface (crashmail and binkd on both,
# with the shipped binkd event line; skipped without them).
foreach(test e2e_areafix e2e_areafix_two_nodes)
  lmx_add_test(${test}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${test}.cpp
    LIBS lmx_test_support
    DEFINITIONS LMX_BINARY="$<TARGET_FILE:lmx>" LMX_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples"
    DEPENDS lmx)
endforeach()
