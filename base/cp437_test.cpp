/*
 * Checks the code page table in both directions: every code must have a glyph of its own that
 * reads back to the same code, and a sample of known glyphs guards against a table that is
 * consistent but shifted.
 */
#include "base/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(Cp437, TextGlyphsAreOneToOneAndReadBack) {
  std::set<std::string> seen;
  for (int code = 0; code < 256; ++code) {
    const std::string glyph(cp437_text_glyph(code));
    ASSERT_FALSE(glyph.empty()) << code;
    EXPECT_TRUE(seen.insert(glyph).second) << "glyph of " << code << " used twice";
    std::size_t length = 0;
    // The "x" behind the glyph shows that reading stops at the glyph's end and that length counts
    // only its bytes.
    EXPECT_EQ(cp437_from_text_glyph(glyph + "x", length), code);
    EXPECT_EQ(length, glyph.size());
  }
}

TEST(Cp437, KnownGlyphs) {
  struct Case {
    int code;
    const char* glyph;
  } cases[] = {{1, "☺"},   {3, "♥"},   {31, "▼"},  {65, "A"},  {127, "⌂"}, {128, "Ç"},
               {130, "é"}, {176, "░"}, {179, "│"}, {191, "┐"}, {196, "─"}, {218, "┌"},
               {219, "█"}, {224, "α"}, {249, "∙"}, {250, "·"}, {254, "■"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(cp437_text_glyph(c.code), c.glyph);
    EXPECT_EQ(cp437_display_glyph(c.code), c.glyph);
  }
  EXPECT_EQ(cp437_display_glyph(0), " ");
  EXPECT_EQ(cp437_display_glyph(255), " ");
  EXPECT_EQ(cp437_text_glyph(0), "␀");
  EXPECT_EQ(cp437_text_glyph(255), "⍽");
  // Starts at a wrong value, so the check below proves that a failed read resets it.
  std::size_t length = 9;
  EXPECT_EQ(cp437_from_text_glyph("€", length), -1);
  EXPECT_EQ(length, 0u);
}

}  // namespace
