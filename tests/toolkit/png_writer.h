// PNG files of any colour type, bit depth, filter and interlacing, written
// sample by sample for the reader's tests; and the chunk framing, for files
// that break one rule.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct PngPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  int depth = 8;
  int colour = 6;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
  bool interlaced = false;
  // Each pixel's samples at `depth`, as many as the colour type has.
  std::vector<std::vector<uint16_t>> samples;
  std::string palette;       // PLTE's body, when not empty
  std::string transparency;  // tRNS's body, when not empty
  // The filter of each row in turn (cycled): 0 none, 1 sub, 2 up, 3 average,
  // 4 Paeth; 5 and above are written as they are.
  std::vector<int> filters = {0};
};

// One chunk: length, type, body, CRC.
std::string pngChunk(std::string_view type, std::string_view body);
// A chunk whose CRC is one off.
std::string pngChunkWithBadCrc(std::string_view type, std::string_view body);

// The signature.
std::string pngSignature();
// IHDR's body.
std::string pngHeader(const PngPicture& picture);
// The compressed image data of `picture` (zlib), as IDAT carries it.
std::string pngImageData(const PngPicture& picture);
// The whole file: signature, IHDR, PLTE, tRNS, one IDAT, IEND.
std::string pngFile(const PngPicture& picture);
