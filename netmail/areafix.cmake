# Areafix robot (and the stored-message format it shares with the notification).
add_library(lmx_areafix STATIC
  ${CMAKE_CURRENT_LIST_DIR}/areafix.cpp
)
target_include_directories(lmx_areafix PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lmx_areafix PUBLIC lmx_files)
