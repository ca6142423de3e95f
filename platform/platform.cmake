# The platform seam and its backends. The terminal backend draws with its own
# renderer over terminfo (see platform/terminal.cpp for why), so only the
# terminfo library is needed, not curses.
add_library(lmx_platform STATIC
  ${CMAKE_CURRENT_LIST_DIR}/backend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cp437.cpp
  ${CMAKE_CURRENT_LIST_DIR}/headless.cpp)
target_include_directories(lmx_platform PUBLIC ${PROJECT_SOURCE_DIR})
