# Drawing costs of the toolkit: bytes per change, grid updates per window.
add_executable(tui_render_bench ${CMAKE_CURRENT_LIST_DIR}/tui_render_bench.cpp)
target_link_libraries(tui_render_bench PRIVATE lmx_menu lmx_tui lmx_platform benchmark::benchmark)
target_include_directories(tui_render_bench PRIVATE ${PROJECT_SOURCE_DIR})
