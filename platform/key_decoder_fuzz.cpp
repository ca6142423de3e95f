// Any byte stream, at any timing, decodes without reading past its end, and
// every answer but "need more" takes at least one byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int waited_ms = data[0] * 4;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  int held = 0;
  while (!bytes.empty()) {
    const DecodeResult result = decode_input(bytes, waited_ms, held);
    if (result.status == DecodeStatus::kNeedMore) break;
    if (result.used == 0 || result.used > bytes.size()) std::abort();
    bytes.remove_prefix(result.used);
  }
  return 0;
}
