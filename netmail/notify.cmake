# Echo notification: the message list (pure record and message work) and its
# entry screen.
add_library(lmx_notify STATIC
  ${CMAKE_CURRENT_LIST_DIR}/notify.cpp
  ${CMAKE_CURRENT_LIST_DIR}/notify_messages.cpp
)
target_include_directories(lmx_notify PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lmx_notify PUBLIC lmx_message lmx_files)
if(TARGET lmx_records)
  target_link_libraries(lmx_notify PUBLIC lmx_records)
endif()

lmx_add_test(notify_messages_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/notify_messages_test.cpp
  LIBS lmx_notify)

lmx_add_test(notify_tosser_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/notify_tosser_test.cpp
  LIBS lmx_notify)
