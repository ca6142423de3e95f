# lmx's main menu in a real terminal made by tmux (tests/support/tmux_driver.sh).
add_executable(lmx_pane_check ${CMAKE_CURRENT_LIST_DIR}/tui_pane_check.cpp)
target_include_directories(lmx_pane_check PRIVATE ${PROJECT_SOURCE_DIR})
# The PC palette's colours only (platform/pc_palette.h).
target_link_libraries(lmx_pane_check PRIVATE lmx_platform)
if(LMX_TMUX)
  foreach(case menu signal keyboard resize directory colours vt100 linux small outside unknown)
    add_test(NAME e2e_tui_${case}
             COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/e2e_tui_menu.sh $<TARGET_FILE:lmx> ${case})
    set_tests_properties(e2e_tui_${case} PROPERTIES
      ENVIRONMENT "E2E_PANE_CHECK=$<TARGET_FILE:lmx_pane_check>"
      TIMEOUT 120)
  endforeach()
endif()
