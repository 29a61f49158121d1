// Any bytes: the PNG reader ends without a crash or undefined behaviour,
// and what it reads, stb reads too, pixel for pixel (stb is the more
// lenient: no CRCs, fewer rules). Each chunk's CRC is made right first, so
// that the fuzzer's changes reach what lies behind the check (the unit tests
// see to the check itself).
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/toolkit/stb_png_oracle.h"
#include "toolkit/resources/png_reader.h"

namespace {

void repairCrcs(std::string& file) {
  size_t at = 8;
  while (at + 12 <= file.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(file.data() + at);
    const size_t length = static_cast<size_t>(p[0]) << 24 | static_cast<size_t>(p[1]) << 16 |
                          static_cast<size_t>(p[2]) << 8 | p[3];
    if (length > file.size() - at - 12) return;
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), p + 4, static_cast<uInt>(length + 4));
    for (int i = 0; i < 4; ++i) file[at + 8 + length + static_cast<size_t>(i)] = static_cast<char>(crc >> (24 - 8 * i));
    at += length + 12;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string file(reinterpret_cast<const char*>(data), size);
  repairCrcs(file);
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  if (!readPng(file, PngLimits{1024, 1 << 20}, width, height, rgba)) return 0;
  if (rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) std::abort();
  int stbWidth = 0;
  int stbHeight = 0;
  std::vector<uint8_t> theirs;
  if (!stbReadPng(file, stbWidth, stbHeight, theirs) || stbWidth != width || stbHeight != height || theirs != rgba) {
    std::abort();
  }
  return 0;
}
