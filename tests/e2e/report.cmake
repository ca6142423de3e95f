# The traffic report run in the real lmx under tmux (keyboard pointer).
add_test(NAME traffic_report_e2e
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/e2e_traffic_report.sh $<TARGET_FILE:lmx>
                 ${PROJECT_SOURCE_DIR}/report/fixtures)
set_tests_properties(traffic_report_e2e PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
