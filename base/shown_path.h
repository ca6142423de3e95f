// How messages name a file: by the path the program was given (a name in the
// working folder, the netmail folder of Larkmesh.cfg, a -L file), written as
// a Linux path (a DOS "\" as "/", a leading drive letter dropped), with the
// folder given to -d before a relative one. An operator who runs two
// installations can so tell which one a message is about, and a message
// never shows a folder the program was not given.
//
// States: no folder (the start, and after shown_path_set_folder("")) -> a
// folder set by shown_path_set_folder, which lmx calls once it has entered
// the -d folder.
#pragma once

#include <string>
#include <string_view>

// The folder put before relative paths from now on, as the user gave it; an
// empty folder puts nothing before them.
void shown_path_set_folder(std::string folder);

// The path as messages name it. An empty path stays empty.
std::string shown_path(std::string_view path);
