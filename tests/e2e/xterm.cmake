# lmx's renderer in a real xterm under Xvfb, measured in screenshots
# (tests/e2e/e2e_xterm.sh); skipped where X cannot start.
add_executable(lmx_xwd_cells ${CMAKE_CURRENT_LIST_DIR}/xwd_cells.cpp)
add_executable(lmx_colour_chart ${CMAKE_CURRENT_LIST_DIR}/colour_chart.cpp)
target_include_directories(lmx_colour_chart PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(lmx_colour_chart PRIVATE lmx_platform)
foreach(case palette eight pointer contrast lmx)
  add_test(NAME e2e_xterm_${case}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/e2e_xterm.sh $<TARGET_FILE:lmx> ${case})
  set_tests_properties(e2e_xterm_${case} PROPERTIES
    ENVIRONMENT "LMX_XWD_CELLS=$<TARGET_FILE:lmx_xwd_cells>;LMX_COLOUR_CHART=$<TARGET_FILE:lmx_colour_chart>;LMX_MKDEMO=$<TARGET_FILE:mkdemo>"
    SKIP_RETURN_CODE 77
    TIMEOUT 120)
endforeach()
