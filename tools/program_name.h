// The name a tool was started by, without its directory, for its usage line:
// the tools are built as mkdemo, recdump, idxcheck and lmx_image_tool and
// installed as lmx-mkdemo, lmx-recdump, lmx-idxcheck and lmx-image-tool.
#pragma once

#include <cstring>

inline const char* program_name(const char* argv0) {
  const char* slash = std::strrchr(argv0, '/');
  return slash != nullptr ? slash + 1 : argv0;
}
