# How lmx waits for the operator, in the real program under tmux
# (tests/e2e/e2e_waits.sh). Registered where tmux is installed.
if(LMX_TMUX)
  foreach(case page_keys double_click no_mouse wheel dumb)
    add_test(NAME e2e_waits_${case}
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/e2e_waits.sh
              $<TARGET_FILE:lmx> $<TARGET_FILE:mkdemo> $<TARGET_FILE:recdump> ${case})
    set_tests_properties(e2e_waits_${case} PROPERTIES
      ENVIRONMENT "E2E_PANE_CHECK=$<TARGET_FILE:lmx_pane_check>" TIMEOUT 180)
  endforeach()
endif()
