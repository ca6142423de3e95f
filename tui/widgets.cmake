# The field editor, the pick list and the dialog wait: library lmx_widgets,
# above lmx_tui.
add_library(lmx_widgets STATIC
  ${CMAKE_CURRENT_LIST_DIR}/dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/field_editor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pick_list.cpp)
target_include_directories(lmx_widgets PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lmx_widgets PUBLIC lmx_tui)

lmx_add_test(field_editor_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/field_editor_test.cpp LIBS lmx_widgets lmx_tui lmx_platform)
lmx_add_test(pick_list_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/pick_list_test.cpp LIBS lmx_widgets lmx_tui lmx_platform lmx_base)
lmx_add_fuzzer(field_editor_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/field_editor_fuzz.cpp LIBS lmx_widgets lmx_tui lmx_platform SECONDS 20)
lmx_add_fuzzer(pick_list_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/pick_list_fuzz.cpp LIBS lmx_widgets lmx_tui lmx_platform SECONDS 20)
lmx_add_test(dialog_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog_test.cpp LIBS lmx_widgets lmx_tui lmx_platform)
