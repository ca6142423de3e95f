lmx_add_test(file_services_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_services_test.cpp ${CMAKE_CURRENT_LIST_DIR}/dos_names_test.cpp
  LIBS lmx_files)
