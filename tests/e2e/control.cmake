# The System And Area Control screen in the real lmx, driven through tmux over
# the demo installation: once with SGR mouse clicks, once with the keyboard
# pointer (LMX_MOUSE=keyboard). Registered where tmux is installed.
if(LMX_TMUX)
  foreach(mode mouse keyboard)
    add_test(NAME control_e2e_${mode}
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/e2e_control.sh
              $<TARGET_FILE:lmx> $<TARGET_FILE:mkdemo> $<TARGET_FILE:recdump> ${mode})
    set_tests_properties(control_e2e_${mode} PROPERTIES
      ENVIRONMENT "E2E_PANE_CHECK=$<TARGET_FILE:lmx_pane_check>" TIMEOUT 120)
  endforeach()
endif()
