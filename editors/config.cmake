# Import & export configuration editor with its directory checks and measurements.
add_library(lmx_config_editor STATIC
  ${CMAKE_CURRENT_LIST_DIR}/config_editor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config_fields.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config_input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dir_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capacity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capacity_count.cpp
)
target_include_directories(lmx_config_editor PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lmx_config_editor PUBLIC lmx_records lmx_widgets lmx_tui lmx_files)
lmx_add_images(lmx_config_editor
  ${CMAKE_CURRENT_LIST_DIR}/images/config_page1.screen
  ${CMAKE_CURRENT_LIST_DIR}/images/config_page2.screen
  ${CMAKE_CURRENT_LIST_DIR}/images/cfg_enter_zone.screen
  ${CMAKE_CURRENT_LIST_DIR}/images/cfg_enter_net.screen
  ${CMAKE_CURRENT_LIST_DIR}/images/cfg_enter_node.screen
  ${CMAKE_CURRENT_LIST_DIR}/images/dir_missing.screen
  ${CMAKE_CURRENT_LIST_DIR}/images/dos_error.screen
  ${CMAKE_CURRENT_LIST_DIR}/images/config_not_saved.screen
)

lmx_add_test(capacity_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/capacity_test.cpp LIBS lmx_config_editor)
lmx_add_test(config_fields_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/config_fields_test.cpp LIBS lmx_config_editor)
lmx_add_test(config_editor_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/config_editor_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/config_images_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/config_input_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/dir_check_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/config_test_support.cpp
  LIBS lmx_config_editor)
