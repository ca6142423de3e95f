#include "base/version.h"

#ifndef LMX_VERSION
#error "LMX_VERSION must give the version of the tools"
#endif

const char* tools_copyright_line() { return "Copyright (c) 2026 The Larkmesh Tools Authors"; }

// The macro must expand to a string literal.
const char* tools_version() { return LMX_VERSION; }

std::string program_version_text(std::string_view program) {
  std::string text(program);
  text += " (Larkmesh tools) ";
  text += tools_version();
  text += '\n';
  text += tools_copyright_line();
  text += "\nLicense MIT: free to use, change and pass on. There is NO WARRANTY.\n";
  return text;
}
