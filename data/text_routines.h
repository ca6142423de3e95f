// Text routines shared by both programs. A blank is the space character only.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// 1 when both NUL-terminated texts have the same length and agree after letters
// a-z are raised to A-Z (every other code must be equal); otherwise 0.
int same_text_nocase(const char* a, const char* b);

// True when text matches pattern as a whole: "?" stands for any one code, "*"
// for any run of codes (none too), letters a-z agree with A-Z. Linear in
// practice: a mismatch goes back only to the last "*".
bool wildcard_match_nocase(std::string_view pattern, std::string_view text);

// filter_text flag bits, applied one after the other in this order.
constexpr int kFilterRemoveBlanks = 1;
constexpr int kFilterLettersOnly = 2;  // keep A-Z, a-z and blanks
constexpr int kFilterDigitsOnly = 4;   // keep 0-9 and blanks
constexpr int kFilterTrimStart = 8;
constexpr int kFilterTrimEnd = 16;
constexpr int kFilterSqueezeBlanks = 32;
constexpr int kFilterUpper = 64;
constexpr int kFilterLower = 128;

// Copies the NUL-terminated source into destination (which must hold at least
// as many bytes as the source and its NUL; source and destination may be the
// same buffer) and cleans the copy as the flags say.
void filter_text(char* destination, const char* source, int flags);

// Fixed text fields: a record's char array holding text up to a NUL.
//
// The text of a fixed field up to its first NUL, or the whole field when it
// holds none (a field from outside may lack one); never reads past the field.
std::string field_text(std::span<const char> field);
// Copies text into the field, at most field.size() - 1 bytes, then zeros to
// the end of the field (stored-message headers are written zero-padded).
void set_text_padded(std::span<char> field, std::string_view text);
// Writes text and one NUL at the start of the field, leaving the bytes after
// the NUL as they were (records give back every byte they were read with).
// Text longer than field.size() - 1 is cut to that.
void set_text_keep_tail(std::span<char> field, std::string_view text);
