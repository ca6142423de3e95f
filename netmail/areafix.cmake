# Stored netmail messages (shared with the echo notification) and the Areafix robot.
add_library(lmx_message STATIC
  ${CMAKE_CURRENT_LIST_DIR}/message.cpp
)
target_include_directories(lmx_message PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lmx_message PUBLIC lmx_files)

add_library(lmx_areafix STATIC
  ${CMAKE_CURRENT_LIST_DIR}/areafix.cpp
)
target_include_directories(lmx_areafix PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lmx_areafix PUBLIC lmx_message lmx_files)
if(TARGET lmx_records)
  target_link_libraries(lmx_areafix PUBLIC lmx_records)
endif()

lmx_add_test(message_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/message_test.cpp
  LIBS lmx_message)
