# Import & export configuration editor with its directory checks and measurements.
add_library(lmx_config_editor STATIC
  ${CMAKE_CURRENT_LIST_DIR}/config_editor.cpp
)
target_include_directories(lmx_config_editor PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lmx_config_editor PUBLIC lmx_files)
