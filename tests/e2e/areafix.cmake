# `lmx -A` run as a program in an installation directory.
lmx_add_test(areafix_e2e_test
  SOURCES ${PROJECT_SOURCE_DIR}/netmail/areafix_e2e_test.cpp
  LIBS lmx_areafix_test_support)
if(TARGET areafix_e2e_test)
  target_compile_definitions(areafix_e2e_test PRIVATE LMX_BINARY="$<TARGET_FILE:lmx>")
  add_dependencies(areafix_e2e_test lmx)
endif()
