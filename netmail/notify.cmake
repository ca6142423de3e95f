# Echo notification screen.
add_library(lmx_notify STATIC
  ${CMAKE_CURRENT_LIST_DIR}/notify.cpp
)
target_include_directories(lmx_notify PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lmx_notify PUBLIC lmx_files)
