# flim: importing 10,000 and 40,000 files into one area, against sqlite3
# importing the same 40,000 names into a case-insensitive unique index.
add_executable(flim_import_bench ${CMAKE_CURRENT_LIST_DIR}/flim_import_bench.cpp)
target_link_libraries(flim_import_bench PRIVATE flim_core benchmark::benchmark)
target_include_directories(flim_import_bench PRIVATE ${PROJECT_SOURCE_DIR})
find_program(LMX_SQLITE3 sqlite3)
target_compile_definitions(flim_import_bench PRIVATE FLIM_BINARY="$<TARGET_FILE:flim>"
                                                     SQLITE3_BINARY="${LMX_SQLITE3}")
add_dependencies(flim_import_bench flim)
