// How the configuration editor turns the values of Larkmesh.cfg into the text
// it shows and edits, and the operator's text back into stored values. Pure
// functions without screen or file access, so every rule of the editor's
// fields can be checked on its own.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// Width of one matrix address box on page 1, in cells.
constexpr int kMatrixBoxCells = 13;
// Cells of every number field (picture "99999").
constexpr int kNumberFieldCells = 5;

// The stored directory as the operator edits it: a text of two or more
// characters ending in a backslash loses that one backslash ("C:\MAIL\" gives
// "C:\MAIL"; a lone "\" stays "\"). Storing it again (store_directory,
// data/config.h) gives back the stored text.
std::string directory_for_editing(const std::string& stored);

// A value written as the editor's "%d" of a 16-bit field: numbers above 32767
// read as negative, as the 16-bit integers of the stored file do.
std::string number_text(std::uint16_t value);

// The number a number field's buffer holds, as the 16-bit field stores it:
// an optional "-" and the leading digits, taken modulo 65536 ("70000" gives
// 4464, "-1" gives 65535); an empty or digit-less buffer gives 0.
std::uint16_t field_number(const std::string& text);

// "zone:net/node" for a matrix entry, or "" when net is 0 (an empty entry).
std::string matrix_text(std::uint16_t zone, std::uint16_t net, std::uint16_t node);

// Cells of the node field after the zone and net buffers held these many
// characters: what remains of a matrix box once "zone:" and "net/" are
// written, at most 5. Never less than 1, so the field always exists even when
// a stored negative-looking zone and net fill the box already.
int node_field_cells(int zone_characters, int net_characters);

// "Yes" for a set switch, "No " otherwise.
const char* yes_no(std::uint8_t flag);

// Left-aligned "%-<width>d" of a signed 16-bit value.
std::string left_number(std::int16_t value, int width);
