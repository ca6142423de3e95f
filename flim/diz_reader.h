// Descriptions from FILE_ID.DIZ: the description file that uploads to BBSes
// carry inside their ZIP archives, a few lines of text of up to 45
// characters each. flim --diz gives a ZIP that its list leaves without a
// description the text of its FILE_ID.DIZ.
//
// The archive is read through libzip when flim was built with it
// (diz_is_available); without it no description is ever found.
#pragma once

#include <string>
#include <string_view>

// Whether this flim can read ZIP archives.
bool diz_is_available();

// Whether the name is one of a ZIP archive (".ZIP" in any case).
bool diz_is_zip_name(std::string_view name);

// The description in the FILE_ID.DIZ (found without regard to case, in the
// archive's top folder) of the ZIP archive at host_path: its lines joined
// with one blank, control bytes dropped, blanks at both ends and runs of
// blanks reduced to one, cut to max_length characters. Empty when the file is
// no readable ZIP or holds no FILE_ID.DIZ.
std::string diz_description(const std::string& host_path, std::size_t max_length);

// The text of a FILE_ID.DIZ made into a one-line description as above.
std::string diz_text_as_description(std::string_view text, std::size_t max_length);
