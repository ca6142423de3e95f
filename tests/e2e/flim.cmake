# The real flim program on a pipe and on a pseudo-terminal.
lmx_add_test(flim_e2e_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e_flim.cpp
  LIBS flim_core lmx_files lmx_test_support util
  DEFINITIONS FLIM_BINARY="$<TARGET_FILE:flim>" FLIM_VERSION="${PROJECT_VERSION}"
  DEPENDS flim)
# The real flim filling a small file system (skipped without mount namespaces).
add_test(NAME flim_full_disk_e2e COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/e2e_flim_full_disk.sh $<TARGET_FILE:flim>)
set_tests_properties(flim_full_disk_e2e PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
