// Code page 437 as Unicode: the one table through which the terminal shows
// cells and the image text files write them.
#pragma once

#include <cstddef>
#include <string_view>

// The UTF-8 glyph a terminal shows for the code: all 256 codes are glyphs
// (☺ for 1, ⌂ for 127, box drawing above 127); 0 and 255 show blank.
std::string_view cp437_display_glyph(int code);
// The UTF-8 glyph image text files use: the display glyph, except that the
// two codes that show blank get visible stand-ins, so that the mapping is
// one-to-one: 0 is ␀ (U+2400) and 255 is ⍽ (U+237D).
std::string_view cp437_text_glyph(int code);
// Reads the text glyph at the start of text: its code, with length set to
// the bytes it took; -1 (length 0) when the text starts with no glyph of the
// table.
int cp437_from_text_glyph(std::string_view text, std::size_t& length);
