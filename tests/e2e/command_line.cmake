# The programs' command lines (--help, --version, unknown options, lmx -d),
# and the installation: make install into a scratch root and the Debian
# package, each run from where it was installed.
add_test(NAME command_line_e2e
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/e2e_command_line.sh ${PROJECT_VERSION} ${PROJECT_SOURCE_DIR}/LICENSE
                 $<TARGET_FILE:lmx> $<TARGET_FILE:mkdemo> $<TARGET_FILE:flim> $<TARGET_FILE:recdump>
                 $<TARGET_FILE:idxcheck> $<TARGET_FILE:lmx_image_tool>)
set_tests_properties(command_line_e2e PROPERTIES TIMEOUT 120)
foreach(mode tree deb)
  add_test(NAME install_${mode}_e2e
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/e2e_install.sh ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR}
                   ${PROJECT_VERSION} ${mode})
  set_tests_properties(install_${mode}_e2e PROPERTIES TIMEOUT 300)
endforeach()
# The shipped examples (crontab line, systemd units, logrotate file) tried on
# a demo installation; binkd's event line runs in the two-node test.
add_test(NAME examples_e2e
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/e2e_examples.sh ${PROJECT_SOURCE_DIR}/examples
                 $<TARGET_FILE:lmx> $<TARGET_FILE:mkdemo>)
set_tests_properties(examples_e2e PROPERTIES TIMEOUT 120)
