// PNG files read into straight (not premultiplied) 8-bit RGBA, over zlib's
// inflate, which the program carries anyway. Every colour type and bit depth
// the PNG standard allows, transparency (tRNS) and Adam7 interlacing; the
// other ancillary chunks (gamma, colour profiles, text) are skipped, as the
// skin's pictures are sRGB as drawn. Portable.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

struct PngLimits {
  int maxSide = 0;          // neither width nor height above it
  int64_t maxPixels = 0;    // width * height not above it
};

// True with `width`, `height` and `rgba` (4 bytes a pixel, row by row from
// the top) for a whole, valid PNG within `limits`: every chunk's CRC right,
// IHDR first, PLTE where the colour type needs one, every palette index in
// it, the image data one whole zlib stream of exactly the picture's rows,
// each row's filter known, IEND at the end.
// False otherwise, leaving the three untouched. Sixteen-bit samples keep
// their high byte.
bool readPng(std::string_view bytes, const PngLimits& limits, int& width, int& height, std::vector<uint8_t>& rgba);

// Whether `bytes` begin with the PNG signature.
bool looksLikePng(std::string_view bytes);
