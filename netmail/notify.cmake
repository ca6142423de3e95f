# Echo notification: the message list (pure record and message work, library
# lmx_notify_messages) and its entry screen (lmx_notify, which the shell links).
add_library(lmx_notify_messages STATIC
  ${CMAKE_CURRENT_LIST_DIR}/notify_messages.cpp
)
target_include_directories(lmx_notify_messages PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lmx_notify_messages PUBLIC lmx_message lmx_records lmx_files)

add_library(lmx_notify STATIC
  ${CMAKE_CURRENT_LIST_DIR}/notify.cpp
)
target_include_directories(lmx_notify PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lmx_notify PUBLIC lmx_notify_messages lmx_message lmx_records lmx_widgets lmx_tui lmx_files)
lmx_add_images(lmx_notify ${CMAKE_CURRENT_LIST_DIR}/images/your_address.screen
               ${CMAKE_CURRENT_LIST_DIR}/images/notify_failed.screen)

lmx_add_test(notify_messages_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/notify_messages_test.cpp
  LIBS lmx_notify_messages)
lmx_add_test(notify_tosser_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/notify_tosser_test.cpp
  LIBS lmx_notify_messages)
lmx_add_test(notify_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/notify_test.cpp
  LIBS lmx_notify lmx_platform)
