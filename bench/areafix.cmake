# The Areafix robot: 1,000 requests against 2,000 systems and 1,000 areas.
add_executable(areafix_bench ${CMAKE_CURRENT_LIST_DIR}/areafix_bench.cpp)
target_link_libraries(areafix_bench PRIVATE lmx_areafix lmx_test_support benchmark::benchmark)
target_include_directories(areafix_bench PRIVATE ${PROJECT_SOURCE_DIR})
# The memory benchmark runs lmx itself, as an operator's cron does.
add_dependencies(areafix_bench lmx)
target_compile_definitions(areafix_bench PRIVATE LMX_BINARY="$<TARGET_FILE:lmx>")
