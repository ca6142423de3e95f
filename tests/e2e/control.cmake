# The System And Area Control screen in the real lmx, driven through tmux over
# the demo installation: once with SGR mouse clicks, once with the keyboard
# pointer (LMX_MOUSE=keyboard). Registered at the end of this directory, when
# the pane checker of the tmux harness is known; skipped without tmux.
find_program(LMX_TMUX tmux)
function(lmx_add_control_e2e_tests)
  if(NOT LMX_TMUX OR NOT TARGET lmx OR NOT TARGET mkdemo OR NOT TARGET recdump OR NOT TARGET lmx_pane_check)
    return()
  endif()
  foreach(mode mouse keyboard)
    add_test(NAME control_e2e_${mode}
      COMMAND bash ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/e2e_control.sh
              $<TARGET_FILE:lmx> $<TARGET_FILE:mkdemo> $<TARGET_FILE:recdump> ${mode})
    set_tests_properties(control_e2e_${mode} PROPERTIES
      ENVIRONMENT "E2E_PANE_CHECK=$<TARGET_FILE:lmx_pane_check>" TIMEOUT 120)
  endforeach()
endfunction()
cmake_language(DEFER CALL lmx_add_control_e2e_tests)
