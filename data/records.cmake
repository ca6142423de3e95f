# Record files and the configuration file: lmx only, on top of the file services.
add_library(lmx_records STATIC
  ${CMAKE_CURRENT_LIST_DIR}/records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/records_lock.cpp
)
target_include_directories(lmx_records PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lmx_records PUBLIC lmx_files lmx_base)

lmx_add_test(records_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/records_test.cpp ${CMAKE_CURRENT_LIST_DIR}/config_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/records_lock_test.cpp
  LIBS lmx_records)
lmx_add_test(calendar_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/calendar_test.cpp ${CMAKE_CURRENT_LIST_DIR}/text_routines_test.cpp
  LIBS lmx_files)
