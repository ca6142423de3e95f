# System and area control screen with its system and area operations.
add_library(lmx_control_editor STATIC
  ${CMAKE_CURRENT_LIST_DIR}/control_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/control_state.cpp
)
target_include_directories(lmx_control_editor PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lmx_control_editor PUBLIC lmx_records lmx_files)

lmx_add_test(control_state_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/control_state_test.cpp ${CMAKE_CURRENT_LIST_DIR}/control_test_support.cpp
  LIBS lmx_control_editor)
