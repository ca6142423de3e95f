// The sixteen colours of the PC's colour text modes by name, as the screen
// layer takes them (tui/screen.h): a foreground 0..15, a background 0..7,
// and kBlinking added to a foreground to make it blink. Screens name their
// own roles from these (kHeaderFg = colour::kYellow) so that a table of a
// screen reads as its layout.
#pragma once

namespace colour {
inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kGreen = 2;
inline constexpr int kCyan = 3;
inline constexpr int kRed = 4;
inline constexpr int kMagenta = 5;
inline constexpr int kBrown = 6;
inline constexpr int kLightGrey = 7;
// Foregrounds only: backgrounds take the eight above.
inline constexpr int kDarkGrey = 8;
inline constexpr int kLightBlue = 9;
inline constexpr int kLightGreen = 10;
inline constexpr int kLightCyan = 11;
inline constexpr int kLightRed = 12;
inline constexpr int kLightMagenta = 13;
inline constexpr int kYellow = 14;
inline constexpr int kWhite = 15;
// Added to a foreground: the same colour, blinking (kYellow + kBlinking is
// blinking yellow, 30).
inline constexpr int kBlinking = 16;
}  // namespace colour
