# System and area control screen with its system and area operations.
add_library(lmx_control_editor STATIC
  ${CMAKE_CURRENT_LIST_DIR}/control_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/control_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/control_dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/error_boxes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_edit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/area_edit.cpp
)
target_include_directories(lmx_control_editor PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lmx_control_editor PUBLIC lmx_records lmx_widgets lmx_tui lmx_files)
set(control_images
  control_screen confirm_delete
  err_area_defined err_system_getting_area err_system_defined err_tag_used err_none_tagged err_no_room
  err_systems_not_written err_area_not_written err_systems_read_only err_area_read_only
  system_edit system_label areafix_password system_access enter_zone enter_net enter_node
  select_archive select_attach area_view area_access enter_echo_tag)
list(TRANSFORM control_images PREPEND ${CMAKE_CURRENT_LIST_DIR}/images/)
list(TRANSFORM control_images APPEND .screen)
lmx_add_images(lmx_control_editor ${control_images})

set(control_test_support ${CMAKE_CURRENT_LIST_DIR}/control_test_support.cpp)
lmx_add_test(control_state_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/control_state_test.cpp ${control_test_support}
  LIBS lmx_control_editor)
lmx_add_test(control_images_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/control_images_test.cpp
  LIBS lmx_control_editor)
lmx_add_test(control_screen_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/control_screen_test.cpp ${control_test_support}
  LIBS lmx_control_editor)
lmx_add_test(system_edit_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/system_edit_test.cpp ${control_test_support}
  LIBS lmx_control_editor)
lmx_add_test(area_edit_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/area_edit_test.cpp ${control_test_support}
  LIBS lmx_control_editor)
