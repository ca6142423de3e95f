# Import & export configuration editor with its directory checks and measurements.
add_library(lmx_config_editor STATIC
  ${CMAKE_CURRENT_LIST_DIR}/config_editor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config_fields.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capacity_count.cpp
)
target_include_directories(lmx_config_editor PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lmx_config_editor PUBLIC lmx_files)

lmx_add_test(capacity_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/capacity_test.cpp LIBS lmx_config_editor)
if(TARGET lmx_records)
  target_link_libraries(lmx_config_editor PUBLIC lmx_records)
  lmx_add_test(config_fields_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/config_fields_test.cpp LIBS lmx_config_editor)
endif()
