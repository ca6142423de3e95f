# The Import & Export Configuration editor in the real lmx, in tmux.
lmx_add_test(config_e2e_test SOURCES ${PROJECT_SOURCE_DIR}/editors/config_e2e_test.cpp LIBS)
if(TARGET config_e2e_test)
  target_compile_definitions(config_e2e_test PRIVATE LMX_BINARY="$<TARGET_FILE:lmx>")
  add_dependencies(config_e2e_test lmx)
endif()
