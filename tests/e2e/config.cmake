# The Import & Export Configuration editor in the real lmx, in tmux. Registered
# with the prefix "e2e_config." so that `ctest -R e2e` selects these runs with
# the other end-to-end tests.
lmx_add_test(config_e2e_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e_config.cpp
  LIBS lmx_test_support
  DEFINITIONS LMX_BINARY="$<TARGET_FILE:lmx>"
  DEPENDS lmx
  PREFIX "e2e_config.")
