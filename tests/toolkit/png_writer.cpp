/*
 * Builds PNG files in memory from plain samples. pngFile joins the signature and the chunks, each
 * framed by pngChunk; pngImageData goes through the passes, packs each row with packRow, filters
 * it against the row before it and compresses all rows as one stream. The picture is written as
 * given, without checks, which lets tests produce files that break a rule. Callers must supply
 * width * height pixels, row by row, each with the samples its colour type needs, because they are
 * indexed unchecked. No state is kept between calls.
 */
#include "tests/toolkit/png_writer.h"

#include <zlib.h>

#include <cstdlib>

namespace {

// PNG stores its integers high byte first. The braces build the string from four chars, so zero
// bytes stay in it: 1 becomes 0, 0, 0, 1.
std::string bigEndian32(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

int channelsOf(int colour) {
  switch (colour) {
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 1;
  }
}

// The samples of the pixels (x0 + i * dx, y), i < columns, packed at `depth`.
std::string packRow(const PngPicture& picture, uint32_t y, uint32_t x0, uint32_t dx, uint32_t columns) {
  const int channels = channelsOf(picture.colour);
  std::string row;
  uint32_t bits = 0;
  int filled = 0;
  for (uint32_t i = 0; i < columns; ++i) {
    const std::vector<uint16_t>& pixel = picture.samples[y * picture.width + x0 + i * dx];
    for (int c = 0; c < channels; ++c) {
      const uint16_t sample = pixel[static_cast<size_t>(c)];
      if (picture.depth == 16) {
        row += static_cast<char>(sample >> 8);
        row += static_cast<char>(sample);
      } else if (picture.depth == 8) {
        row += static_cast<char>(sample);
      } else {
        // The first sample ends up in the highest bits. Depths 1, 2 and 4 divide 8, so `filled`
        // reaches 8 exactly and no sample straddles two bytes; a sample too large for the depth
        // would spill into its neighbours.
        bits = bits << picture.depth | sample;
        filled += picture.depth;
        if (filled == 8) {
          row += static_cast<char>(bits);
          bits = 0;
          filled = 0;
        }
      }
    }
  }
  // Each row starts on a byte of its own, so a partly filled last byte is moved to the high end:
  // of 13 one-bit samples the last 5 are shifted left by 3.
  if (filled != 0) row += static_cast<char>(bits << (8 - filled));
  return row;
}

// Picks the neighbour closest to a + b - c, and ties go to a, then b. For 9, 12 and 10 the
// estimate is 11 and the distances are 2, 1 and 1, so b's 12 wins over c. Another order of ties
// would break the reader's reversal.
int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Predictions use the unfiltered bytes of this row and the one above, `step` bytes back, with 0
// where there is no neighbour. The filter's number goes first, even one above 4, whose bytes
// follow unchanged.
std::string filtered(const std::string& row, const std::string& above, int filter, size_t step) {
  std::string out(1, static_cast<char>(filter));
  for (size_t i = 0; i < row.size(); ++i) {
    const int x = static_cast<unsigned char>(row[i]);
    const int a = i >= step ? static_cast<unsigned char>(row[i - step]) : 0;
    const int b = above.empty() ? 0 : static_cast<unsigned char>(above[i]);
    const int c = i >= step && !above.empty() ? static_cast<unsigned char>(above[i - step]) : 0;
    int predicted = 0;
    switch (filter) {
      case 1:
        predicted = a;
        break;
      case 2:
        predicted = b;
        break;
      case 3:
        predicted = (a + b) / 2;
        break;
      case 4:
        predicted = paeth(a, b, c);
        break;
      default:
        break;
    }
    // The difference wraps at 256: 3 - 10 is stored as 249, and adding 10 back gives 3 again.
    out += static_cast<char>(x - predicted);
  }
  return out;
}

}  // namespace

std::string pngChunk(std::string_view type, std::string_view body) {
  std::string typed(type);
  typed += body;
  // The CRC covers the type and the body but not the length, which in turn counts the body alone.
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(typed.data()),
                          static_cast<uInt>(typed.size()));
  return bigEndian32(static_cast<uint32_t>(body.size())) + typed + bigEndian32(static_cast<uint32_t>(crc));
}

std::string pngChunkWithBadCrc(std::string_view type, std::string_view body) {
  std::string chunk = pngChunk(type, body);
  chunk.back() = static_cast<char>(chunk.back() ^ 1);
  return chunk;
}

std::string pngSignature() { return std::string("\x89PNG\r\n\x1A\n", 8); }

std::string pngHeader(const PngPicture& picture) {
  return bigEndian32(picture.width) + bigEndian32(picture.height) + static_cast<char>(picture.depth) +
         static_cast<char>(picture.colour) + '\0' + '\0' + static_cast<char>(picture.interlaced ? 1 : 0);
}

std::string pngImageData(const PngPicture& picture) {
  struct Pass {
    uint32_t x, y, dx, dy;
  };
  const std::vector<Pass> passes = picture.interlaced
                                       ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                                       : std::vector<Pass>{{0, 0, 1, 1}};
  const int bitsPerPixel = channelsOf(picture.colour) * picture.depth;
  // Filters look back a whole pixel in bytes, but never less than one: 6 for 16-bit RGB, 1 for
  // 2-bit grey.
  const size_t step = bitsPerPixel >= 8 ? static_cast<size_t>(bitsPerPixel / 8) : 1;
  std::string raw;
  size_t rowNumber = 0;
  for (const Pass& pass : passes) {
    // Rounded up, as a pass cut off by the edge still has its last column: at width 9 the second
    // pass gets (9 - 4 + 7) / 8 = 1. The comparison keeps the unsigned subtraction from wrapping.
    const uint32_t columns = picture.width > pass.x ? (picture.width - pass.x + pass.dx - 1) / pass.dx : 0;
    // A pass without columns must leave no trace; otherwise each of its rows would still add a
    // filter byte.
    if (columns == 0) continue;
    // Starts empty for each pass, whose first row has nothing above it, while the cycle of filters
    // runs on from pass to pass.
    std::string above;
    for (uint32_t y = pass.y; y < picture.height; y += pass.dy) {
      const std::string row = packRow(picture, y, pass.x, pass.dx, columns);
      raw += filtered(row, above, picture.filters[rowNumber++ % picture.filters.size()], step);
      above = row;
    }
  }
  uLongf length = compressBound(static_cast<uLong>(raw.size()));
  std::string compressed(length, '\0');
  compress2(reinterpret_cast<Bytef*>(compressed.data()), &length, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 9);
  compressed.resize(length);
  return compressed;
}

std::string pngFile(const PngPicture& picture) {
  std::string file = pngSignature() + pngChunk("IHDR", pngHeader(picture));
  if (!picture.palette.empty()) file += pngChunk("PLTE", picture.palette);
  if (!picture.transparency.empty()) file += pngChunk("tRNS", picture.transparency);
  return file + pngChunk("IDAT", pngImageData(picture)) + pngChunk("IEND", "");
}
