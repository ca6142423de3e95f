// What every program of the tools prints for --version: its name and the
// tools' version on the first line, then the copyright line (the one line
// that also heads LICENSE and the package's copyright file) and the licence.
#pragma once

#include <string>
#include <string_view>

// "Copyright (c) <year> The Larkmesh Tools Authors"
const char* tools_copyright_line();

// The version of the tools, such as "1.0.0".
const char* tools_version();

// "<program> (Larkmesh tools) <version>\n<copyright line>\n<licence line>\n"
std::string program_version_text(std::string_view program);
