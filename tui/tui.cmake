# The screen layer, input and windows with stored images: library lmx_tui.
include(${PROJECT_SOURCE_DIR}/cmake/images.cmake)

add_library(lmx_tui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolkit.cpp)
target_include_directories(lmx_tui PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lmx_tui PUBLIC lmx_platform lmx_base)
# Images that several screens share live with the toolkit.
lmx_add_images(lmx_tui ${CMAKE_CURRENT_LIST_DIR}/images/stand_by.screen)

lmx_add_test(tui_screen_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/screen_test.cpp LIBS lmx_tui lmx_platform)
lmx_add_test(tui_window_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_test.cpp LIBS lmx_tui lmx_platform lmx_base lmx_test_support)
lmx_add_test(tui_input_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/input_test.cpp LIBS lmx_tui lmx_platform)
