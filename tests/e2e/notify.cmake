# The echo notification run in the real lmx under tmux (keyboard pointer).
add_test(NAME notify_e2e
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/e2e_notify.sh $<TARGET_FILE:lmx>
                 ${PROJECT_SOURCE_DIR}/notify/fixtures)
set_tests_properties(notify_e2e PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
# The same on a full netmail folder: the box that counts what failed.
add_test(NAME notify_failed_e2e
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/e2e_notify.sh $<TARGET_FILE:lmx>
                 ${PROJECT_SOURCE_DIR}/notify/fixtures full)
set_tests_properties(notify_failed_e2e PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
