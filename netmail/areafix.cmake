# Stored netmail messages (shared with the echo notification) and the Areafix robot.
add_library(lmx_message STATIC
  ${CMAKE_CURRENT_LIST_DIR}/message.cpp
)
target_include_directories(lmx_message PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lmx_message PUBLIC lmx_files)

add_library(lmx_areafix STATIC
  ${CMAKE_CURRENT_LIST_DIR}/areafix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/areafix_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/areafix_records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/areafix_log.cpp
)
target_include_directories(lmx_areafix PUBLIC ${PROJECT_SOURCE_DIR})
# The platform only for its sleep: the wait for another run's lock.
target_link_libraries(lmx_areafix PUBLIC lmx_message lmx_records lmx_platform lmx_files)

# Installation and request builders for the tests, the benchmark and the fuzz target.
add_library(lmx_areafix_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/areafix_test_support.cpp
)
target_include_directories(lmx_areafix_test_support PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lmx_areafix_test_support PUBLIC lmx_message lmx_records)

lmx_add_test(message_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/message_test.cpp
  LIBS lmx_message)
# The robot's runs in process; both read the help text from the fixtures.
foreach(test areafix_test areafix_failure_test)
  lmx_add_test(${test}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${test}.cpp
    LIBS lmx_areafix lmx_areafix_test_support)
  if(TARGET ${test})
    target_compile_definitions(${test} PRIVATE LMX_AREAFIX_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures/areafix")
  endif()
endforeach()
lmx_add_test(areafix_crashmail_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/areafix_crashmail_test.cpp
  LIBS lmx_areafix lmx_areafix_test_support)
lmx_add_fuzzer(areafix_request_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/areafix_fuzz.cpp
  LIBS lmx_areafix lmx_areafix_test_support
  SECONDS 20)
