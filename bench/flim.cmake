# flim against sqlite3 on the same indexed import of 10,000, 40,000 and
# 160,000 names (flim_import_bench.cpp says how).
add_executable(flim_import_bench ${CMAKE_CURRENT_LIST_DIR}/flim_import_bench.cpp)
# The empty files.idx it starts from comes from the engine (flim/index_engine.h).
target_link_libraries(flim_import_bench PRIVATE flim_core)
find_program(LMX_SQLITE3 sqlite3)
if(NOT LMX_SQLITE3)
  set(LMX_SQLITE3 "")  # the benchmark then says it is skipped
endif()
target_compile_definitions(flim_import_bench PRIVATE FLIM_BINARY="$<TARGET_FILE:flim>"
                                                     SQLITE3_BINARY="${LMX_SQLITE3}")
add_dependencies(flim_import_bench flim)
