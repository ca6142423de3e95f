/*
 * Runs the comparison, wildcard and cleaning routines over short inputs with known results; the
 * table rows carry a trace that names the failing one. Cleaning goes through a helper with
 * separate buffers, except in the last test, which cleans in place. The tests share no state.
 */
#include "data/text_routines.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string filtered(const std::string& source, int flags) {
  // One byte beyond the source is the least room filter_text asks for; the '#' fill shows in the
  // result if no NUL is written.
  std::string destination(source.size() + 1, '#');
  filter_text(destination.data(), source.c_str(), flags);
  return std::string(destination.c_str());
}

// "[" and "{" lie just past the letters and differ by 32, as A and a do, so folding by that bit
// alone would match them.
TEST(SameTextNocase, LettersAToZIgnoreCaseOtherCodesMustBeEqual) {
  struct Case {
    const char* a;
    const char* b;
    int same;
  } cases[] = {
      {"fidonet", "FIDONET", 1},
      {"FidoNet", "fIDOnET", 1},
      {"fidonet", "FIDONETS", 0},
      {"FIDONETS", "fidonet", 0},
      {"", "", 1},
      {"", "A", 0},
      {"A-1", "a-1", 1},
      {"\x81", "\x9a", 0},  // u-umlaut and U-umlaut differ
      {"[", "{", 0},
      {"@", "`", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.a << "\" vs \"" << c.b << '"');
    EXPECT_EQ(same_text_nocase(c.a, c.b), c.same);
  }
}

// "*X" on "AXBX" needs a second try: with the star taking "A" the X matches too early, so the star
// must grow to "AXB".
TEST(WildcardMatchNocase, StarIsAnyTextAndQuestionMarkOneCharacterInAnyCase) {
  struct Case {
    const char* pattern;
    const char* tag;
    bool matches;
  } cases[] = {{"*", "", true},
               {"*", "ANY.TAG", true},
               {"COMP.*", "comp.os", true},
               {"COMP.*", "COMP", false},
               {"NET_?", "NET_1", true},
               {"NET_?", "NET_12", false},
               {"*_*_*", "A_B_C", true},
               {"*X", "AXBX", true},
               {"*X", "AXB", false},
               {"A*B*C", "AXXBYYC", true},
               {"A*B*C", "AXXBYY", false},
               {"?", "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " " + c.tag);
    EXPECT_EQ(wildcard_match_nocase(c.pattern, c.tag), c.matches);
  }
}

// Dropping the digits of " 1a 2 b " leaves two blanks between a and b, which only a later squeeze
// can join.
TEST(FilterText, EachFlagCleansAsDescribed) {
  struct Case {
    const char* source;
    int flags;
    const char* result;
  } cases[] = {
      {" a b  c ", kFilterRemoveBlanks, "abc"},
      {"Ab1 c-2!", kFilterLettersOnly, "Ab c"},
      {"Ab1 c-2!", kFilterDigitsOnly, "1 2"},
      {"   ab  ", kFilterTrimStart, "ab  "},
      {"   ab  ", kFilterTrimEnd, "   ab"},
      {"a   b    c", kFilterSqueezeBlanks, "a b c"},
      {"abz\x81 AZ", kFilterUpper, "ABZ\x81 AZ"},
      {"ABZ\x9a az", kFilterLower, "abz\x9a az"},
      // Order matters: letters-only runs before the trims and the squeeze.
      {" 1a 2 b ", kFilterLettersOnly | kFilterTrimStart | kFilterTrimEnd | kFilterSqueezeBlanks, "a b"},
      // Raising runs before lowering, so both together give lower case.
      {"MiXeD", kFilterUpper | kFilterLower, "mixed"},
      {"keep as is", 0, "keep as is"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.source << "\" flags " << c.flags);
    EXPECT_EQ(filtered(c.source, c.flags), c.result);
  }
}

// 56 is 8 + 16 + 32: both trims and the squeeze.
TEST(FilterText, CommandLineCleaningTrimsAndSqueezes) {
  EXPECT_EQ(filtered("  +FIDO   SYSOP  ", 56), "+FIDO SYSOP");
  EXPECT_EQ(filtered("", 56), "");
  EXPECT_EQ(filtered("     ", 56), "");
  EXPECT_EQ(filtered(" ", kFilterTrimEnd), "");
  EXPECT_EQ(filtered("x", 56), "x");
}

TEST(FilterText, SourceAndDestinationMayBeOneBuffer) {
  // An array rather than a pointer to the literal, because the call writes into it.
  char text[] = "  Area   List  ";
  filter_text(text, text, 56 | kFilterUpper);
  EXPECT_STREQ(text, "AREA LIST");
}

}  // namespace
