# The platform seam and its backends. The terminal backend draws with its own
# renderer over terminfo (platform/terminal.h says why), so it needs the
# terminfo library only, not curses.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LMX_TERMINFO IMPORTED_TARGET tinfo)
if(NOT LMX_TERMINFO_FOUND)
  pkg_check_modules(LMX_TERMINFO REQUIRED IMPORTED_TARGET ncursesw)
endif()

add_library(lmx_platform STATIC
  ${CMAKE_CURRENT_LIST_DIR}/backend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/headless.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mouse_choice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/size_notice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminfo.cpp)
target_include_directories(lmx_platform PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lmx_platform PUBLIC lmx_base PRIVATE PkgConfig::LMX_TERMINFO)

lmx_add_test(platform_key_decoder_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/key_decoder_test.cpp LIBS lmx_platform)
lmx_add_test(platform_terminal_output_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/terminal_output_test.cpp LIBS lmx_platform)
lmx_add_test(platform_mouse_choice_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/mouse_choice_test.cpp LIBS lmx_platform)
lmx_add_test(platform_size_notice_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/size_notice_test.cpp LIBS lmx_platform)

# A libFuzzer target for the decoder of outside input.
lmx_add_fuzzer(platform_key_decoder_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/key_decoder_fuzz.cpp LIBS lmx_platform SECONDS 20)
