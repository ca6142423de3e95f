// The name a tool was started by, without its directory, for its usage line:
// the tools are built as mkdemo, recdump, idxcheck and lmx_image_tool and
// installed as lmx-mkdemo, lmx-recdump, lmx-idxcheck and lmx-image-tool.
#pragma once

#include <cstdio>
#include <cstring>

#include "base/version.h"

inline const char* program_name(const char* argv0) {
  const char* slash = std::strrchr(argv0, '/');
  return slash != nullptr ? slash + 1 : argv0;
}

// True when the command line is "<tool> --version", after the version text
// (base/version.h) has been printed on standard output.
inline bool printed_version(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "--version") != 0) return false;
  std::fputs(program_version_text(program_name(argv[0])).c_str(), stdout);
  return true;
}
