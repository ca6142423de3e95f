include_guard(GLOBAL)
# Stored screen images as readable text, compiled into the program.
#
#   lmx_add_images(<target> <dir/foo.screen>...)
#
# Each file foo.screen holds one image named img_foo. The image tool
# (tools/image_tool) turns it into a C++ source defining
#     extern const StoredImage img_foo;     // tui/window.h
# in its stored form (four 16-bit little-endian words top, left, bottom, right,
# then (character, attribute) pairs row by row), and the source is added to
# <target>. The images of one folder are declared together in the generated
# header "images/<folder>_images.h" (for control/CMakeLists.txt,
# images/control_images.h), which code that shows them includes; <target>
# gives it to everything that links it. The target must link lmx_tui.
#
# The text form (one image per file, UTF-8):
#
#   # comment lines and blank lines are allowed before the first line
#   img_ok_box 3x12 header 0 0 2 11
#   chars
#   ┌──────────┐
#   │    OK    │
#   └──────────┘
#   attrs A=4F B=4C C=CE
#   ABBBBBBBBBBA
#   AAAAACCAAAAA
#   ABBBBBBBBBBA
#
# - First line: the name (img_ + the file's stem), rows x columns, and the
#   header words top left bottom right; rows must be bottom - top + 1 and
#   columns right - left + 1.
# - "chars": exactly <rows> lines, each cell one code page 437 glyph in UTF-8
#   (☺ for 1, ⌂ for 127, box drawing, ░▒▓█, accented letters...). Code 0 is
#   written ␀ (U+2400) and code 255 ⍽ (U+237D), because their glyphs look blank;
#   a space is code 32. A line shorter than <columns> is padded with spaces
#   (editors strip trailing blanks), a longer one is an error.
# - "attrs" then legend entries <letter>=<two hex digits> (attribute byte:
#   background * 16 + foreground, bit 7 blink), more entries may follow on
#   further lines that start with "attrs"; then exactly <rows> lines of
#   exactly <columns> legend letters. Any one character but a blank or "="
#   may serve as a letter (the tool writes A-Z, a-z, 0-9 and punctuation, and
#   letters from U+0100 on only when an image has more attributes than that).
# - Anything after the last attrs row must be blank.
#
# The tool converts back too (lmx_image_tool text <stored file> <name>), and
# tests compare screens in this form, so a failing screen test prints a
# readable difference.
function(lmx_add_images target)
  set(out_dir ${CMAKE_BINARY_DIR}/generated/images)
  file(MAKE_DIRECTORY ${out_dir})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" folder "${folder}")
  set(declarations "")
  foreach(screen ${ARGN})
    get_filename_component(path ${screen} ABSOLUTE)
    get_filename_component(stem ${screen} NAME_WE)
    string(APPEND declarations "extern const StoredImage img_${stem};\n")
    set(out ${out_dir}/img_${stem}.cpp)
    add_custom_command(
      OUTPUT ${out}
      COMMAND lmx_image_tool compile ${path} ${out}
      DEPENDS ${path} lmx_image_tool
      COMMENT "Compiling screen image ${stem}.screen"
      VERBATIM)
    target_sources(${target} PRIVATE ${out})
  endforeach()
  # Written only when its text changes, so that a new configure run rebuilds nothing.
  file(CONFIGURE OUTPUT ${out_dir}/${folder}_images.h CONTENT
       "// The screen images of ${folder}/, compiled in by lmx_add_images (cmake/images.cmake).\n#pragma once\n\n#include \"tui/window.h\"\n\n${declarations}"
       @ONLY)
  target_include_directories(${target} PUBLIC ${CMAKE_BINARY_DIR}/generated)
endfunction()
