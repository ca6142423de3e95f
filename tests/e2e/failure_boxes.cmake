# The boxes that tell a failed change, one tmux run of the real lmx per box
# (tests/e2e/e2e_failure_boxes.sh). Registered where tmux is installed.
if(LMX_TMUX)
  foreach(box systems_not_written area_not_written systems_read_only area_read_only config_not_saved
              echostat_not_read)
    add_test(NAME e2e_box_${box}
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/e2e_failure_boxes.sh $<TARGET_FILE:lmx> $<TARGET_FILE:mkdemo> ${box})
    set_tests_properties(e2e_box_${box} PROPERTIES
      ENVIRONMENT "E2E_PANE_CHECK=$<TARGET_FILE:lmx_pane_check>" SKIP_RETURN_CODE 77 TIMEOUT 120)
  endforeach()
endif()
