/*
 * Decodes a PNG held in memory into straight 8-bit RGBA. readPng first walks the chunks, checking
 * them and gathering the header, palette, transparency and compressed image data. It then works
 * out how many bytes the passes need, inflates the data into a buffer of exactly that size, and
 * for each non-empty pass undoes the filters before placeRows converts the samples. Interlaced and
 * plain pictures take the same route, a plain one being a single pass over every pixel. The
 * caller's outputs are written only once everything has succeeded.
 */
#include "toolkit/resources/png_reader.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace {

constexpr char kSignature[] = "\x89PNG\r\n\x1A\n";
// Leaves out the terminating zero that the string literal adds to the array.
constexpr size_t kSignatureLength = 8;

enum ColourType : uint8_t { kGrey = 0, kRgb = 2, kPalette = 3, kGreyAlpha = 4, kRgba = 6 };

struct Header {
  uint32_t width = 0;
  uint32_t height = 0;
  int depth = 0;
  int colour = 0;
  bool interlaced = false;

  // The default stands for kRgba: validDepth refuses unknown colour types before the channel count
  // is used.
  int channels() const {
    switch (colour) {
      case kGrey:
      case kPalette:
        return 1;
      case kGreyAlpha:
        return 2;
      case kRgb:
        return 3;
      default:
        return 4;
    }
  }
  int bitsPerPixel() const { return channels() * depth; }
  // The distance a filter looks back: a whole pixel, or one byte below 8 bits.
  size_t filterStep() const { return static_cast<size_t>(bitsPerPixel() >= 8 ? bitsPerPixel() / 8 : 1); }
  // Rounded up to whole bytes, without the filter byte: 10 pixels of 1 bit take (10 + 7) / 8 = 2.
  size_t rowBytes(uint32_t pixels) const { return (static_cast<size_t>(pixels) * bitsPerPixel() + 7) / 8; }
};

bool validDepth(int colour, int depth) {
  switch (colour) {
    case kGrey:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case kPalette:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case kRgb:
    case kGreyAlpha:
    case kRgba:
      return depth == 8 || depth == 16;
    default:
      return false;
  }
}

// The bytes are widened to unsigned first, as shifting a promoted int of 0x80 or more by 24 would
// reach the sign bit.
uint32_t bigEndian32(const unsigned char* at) {
  return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 | static_cast<uint32_t>(at[2]) << 8 |
         at[3];
}

uint16_t bigEndian16(const unsigned char* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

// One Adam7 pass: where its pixels start in the picture and how far apart.
struct Pass {
  uint32_t x, y, dx, dy;
};
constexpr std::array<Pass, 7> kAdam7 = {{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};
// Lets a picture without interlacing run through the same loops as the seven passes.
constexpr Pass kWhole = {0, 0, 1, 1};

// How many pixels of a pass fall within `size`, rounded up. For start 4 and step 8, a width of 10
// gives (10 - 4 + 7) / 8 = 1, and a width of 4 gives 0, an empty pass.
uint32_t passSpan(uint32_t size, uint32_t start, uint32_t step) {
  return size > start ? (size - start + step - 1) / step : 0;
}

// The inflated image data: zlib's stream, ended on every path.
class Inflater {
 public:
  Inflater() { ok_ = inflateInit(&stream_) == Z_OK; }
  ~Inflater() {
    if (ok_) inflateEnd(&stream_);
  }
  // A copy would have two destructors ending the same zlib state.
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Inflates `compressed` into `out`, which the whole stream must fill
  // exactly: false for a damaged stream (its checksum included), for fewer
  // bytes and for more.
  bool inflateAll(const std::vector<unsigned char>& compressed, std::vector<unsigned char>& out) {
    if (!ok_) return false;
    // zlib declares its input pointer without const but does not write through it.
    stream_.next_in = const_cast<Bytef*>(compressed.data());
    stream_.avail_in = static_cast<uInt>(compressed.size());
    size_t done = 0;
    // Goes on after `out` is full, since the end of the stream and its checksum may still be
    // unread.
    for (;;) {
      unsigned char beyond = 0;
      // zlib counts room in uInt, so a larger buffer is handed over in slices.
      const size_t room = std::min<size_t>(out.size() - done, std::numeric_limits<uInt>::max());
      // Once `out` is full, one byte more would be one too many.
      stream_.next_out = room != 0 ? out.data() + done : &beyond;
      stream_.avail_out = room != 0 ? static_cast<uInt>(room) : 1;
      const uInt before = stream_.avail_out;
      const int result = inflate(&stream_, Z_NO_FLUSH);
      // A byte landed in `beyond`: the stream holds more than `out` can take.
      if (room == 0 && stream_.avail_out != before) return false;
      done += room - (room != 0 ? stream_.avail_out : 0);
      if (result == Z_STREAM_END) return done == out.size();
      // A stream that is cut short ends up here too: with no input left and no progress made, zlib
      // returns Z_BUF_ERROR.
      if (result != Z_OK) return false;
    }
  }

 private:
  z_stream stream_{};
  bool ok_ = false;
};

// Picks whichever of left (a), above (b) and upper left (c) lies nearest to a + b - c, with ties
// going to a, then b. For 100, 50 and 60 the estimate is 90, so a wins with a distance of 10. The
// work is done in int because the estimate can be negative or exceed 255.
uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = p > a ? p - a : a - p;
  const int pb = p > b ? p - b : b - p;
  const int pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Undoes the filters of `rows` rows of `length` bytes, each after its filter
// byte, in place; the first row's is taken as having zeros above it.
bool unfilter(unsigned char* data, uint32_t rows, size_t length, size_t step) {
  std::vector<unsigned char> zeros(length, 0);
  const unsigned char* above = zeros.data();
  for (uint32_t y = 0; y < rows; ++y) {
    const int filter = data[0];
    unsigned char* row = data + 1;
    // Sums wrap at 256 as the format requires: 200 + 100 gives 44. Bytes are restored from left to
    // right, because later ones build on the restored values before them.
    switch (filter) {
      case 0:
        break;
      case 1:
        // The first `step` bytes have no left neighbour and stay as they are.
        for (size_t i = step; i < length; ++i) row[i] = static_cast<unsigned char>(row[i] + row[i - step]);
        break;
      case 2:
        for (size_t i = 0; i < length; ++i) row[i] = static_cast<unsigned char>(row[i] + above[i]);
        break;
      case 3:
        for (size_t i = 0; i < length; ++i) {
          const int left = i >= step ? row[i - step] : 0;
          // Added as int, so the carry is still there when the sum is halved.
          row[i] = static_cast<unsigned char>(row[i] + ((left + above[i]) >> 1));
        }
        break;
      case 4:
        for (size_t i = 0; i < length; ++i) {
          const int left = i >= step ? row[i - step] : 0;
          const int corner = i >= step ? above[i - step] : 0;
          row[i] = static_cast<unsigned char>(row[i] + paeth(left, above[i], corner));
        }
        break;
      default:
        return false;
    }
    // The next row needs this one already restored, so the rows must go from top to bottom.
    above = row;
    data += length + 1;
  }
  return true;
}

// paletteAlpha starts at zero here; readPng fills it with 255 so that entries without an alpha of
// their own are opaque.
struct Transparency {
  bool keyed = false;
  uint16_t key[3] = {0, 0, 0};  // grey, or red green blue, at the picture's depth
  std::array<uint8_t, 256> paletteAlpha{};
};

// Entries from `count` on are unset, so an index must be checked against it before use.
struct Palette {
  std::array<std::array<uint8_t, 3>, 256> colours{};
  size_t count = 0;
};

// Sample `index` of a row at the picture's depth.
uint16_t sampleAt(const unsigned char* row, size_t index, int depth) {
  switch (depth) {
    case 16:
      return bigEndian16(row + index * 2);
    case 8:
      return row[index];
    default: {
      // The first sample sits in the highest bits. At depth 2, index 5 starts at bit 10: byte 1,
      // shifted right by 8 - 2 - 2 = 4, masked with 3. Depths 1, 2 and 4 divide 8, so a sample
      // never straddles two bytes.
      const size_t bit = index * static_cast<size_t>(depth);
      const int shift = 8 - depth - static_cast<int>(bit % 8);
      return static_cast<uint16_t>((row[bit / 8] >> shift) & ((1 << depth) - 1));
    }
  }
}

// A sample as 8 bits: the high byte of 16, 1 to 4 bits spread over 0-255.
uint8_t eightBits(uint16_t sample, int depth) {
  if (depth == 16) return static_cast<uint8_t>(sample >> 8);
  if (depth == 8) return static_cast<uint8_t>(sample);
  // The largest sample maps to 255: 7 at depth 4 gives 7 * 255 / 15 = 119. Palette indexes must
  // not come through here.
  return static_cast<uint8_t>(sample * 255 / ((1 << depth) - 1));
}

// One pass's rows into their places in `rgba`.
bool placeRows(const Header& header, const Pass& pass, uint32_t columns, uint32_t rows, const unsigned char* data,
               const Palette& palette, const Transparency& transparency, uint8_t* rgba) {
  const size_t length = header.rowBytes(columns);
  const int channels = header.channels();
  for (uint32_t y = 0; y < rows; ++y) {
    // The extra 1 skips the row's filter byte, which unfilter leaves in place.
    const unsigned char* row = data + y * (length + 1) + 1;
    for (uint32_t x = 0; x < columns; ++x) {
      const size_t at = x * static_cast<size_t>(channels);
      uint8_t r, g, b, a = 255;
      switch (header.colour) {
        case kPalette: {
          const uint16_t index = sampleAt(row, at, header.depth);
          // One index outside the palette fails the whole picture.
          if (index >= palette.count) return false;
          r = palette.colours[index][0];
          g = palette.colours[index][1];
          b = palette.colours[index][2];
          a = transparency.paletteAlpha[index];
          break;
        }
        case kGrey:
        case kGreyAlpha: {
          // Kept at full depth for the comparison with the key: 0x1234 and 0x1235 both become 0x12
          // in 8 bits, yet only one of them may be the transparent grey.
          const uint16_t grey = sampleAt(row, at, header.depth);
          r = g = b = eightBits(grey, header.depth);
          if (header.colour == kGreyAlpha) {
            a = eightBits(sampleAt(row, at + 1, header.depth), header.depth);
          } else if (transparency.keyed && grey == transparency.key[0]) {
            a = 0;
          }
          break;
        }
        default: {
          const uint16_t red = sampleAt(row, at, header.depth);
          const uint16_t green = sampleAt(row, at + 1, header.depth);
          const uint16_t blue = sampleAt(row, at + 2, header.depth);
          r = eightBits(red, header.depth);
          g = eightBits(green, header.depth);
          b = eightBits(blue, header.depth);
          if (header.colour == kRgba) {
            a = eightBits(sampleAt(row, at + 3, header.depth), header.depth);
          } else if (transparency.keyed && red == transparency.key[0] && green == transparency.key[1] &&
                     blue == transparency.key[2]) {
            a = 0;
          }
          break;
        }
      }
      // Maps the pass's grid onto the picture. In the second Adam7 pass of a picture 16 wide,
      // column 1 of row 1 goes to x = 12, y = 8, which is pixel 8 * 16 + 12 = 140.
      const size_t px = static_cast<size_t>(pass.y + y * pass.dy) * header.width + pass.x + x * pass.dx;
      uint8_t* out = rgba + px * 4;
      out[0] = r;
      out[1] = g;
      out[2] = b;
      out[3] = a;
    }
  }
  return true;
}

}  // namespace

bool looksLikePng(std::string_view bytes) {
  return bytes.size() >= kSignatureLength && std::memcmp(bytes.data(), kSignature, kSignatureLength) == 0;
}

bool readPng(std::string_view bytes, const PngLimits& limits, int& width, int& height, std::vector<uint8_t>& rgba) {
  if (!looksLikePng(bytes)) return false;
  const auto* at = reinterpret_cast<const unsigned char*>(bytes.data()) + kSignatureLength;
  const auto* end = reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size();

  Header header;
  Palette palette;
  Transparency transparency;
  transparency.paletteAlpha.fill(255);
  std::vector<unsigned char> compressed;
  bool seenHeader = false;
  bool seenData = false;
  bool dataEnded = false;
  bool seenEnd = false;
  while (!seenEnd) {
    // The smallest chunk has 4 bytes each of length, type and CRC. Data that runs out before IEND
    // is refused here.
    if (end - at < 12) return false;
    const uint32_t length = bigEndian32(at);
    // Subtracting from what is left, rather than adding 12 to `length`, keeps a huge length from
    // wrapping round.
    if (length > static_cast<uint32_t>(end - at) - 12) return false;
    const unsigned char* type = at + 4;
    const unsigned char* body = at + 8;
    // The CRC covers the type and the body, but not the length field.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), type, length + 4);
    if (crc != bigEndian32(body + length)) return false;
    at = body + length + 4;
    const std::string_view kind(reinterpret_cast<const char*>(type), 4);

    if (!seenHeader) {
      // The header must come first, since the checks on later chunks depend on its colour type and
      // depth.
      if (kind != "IHDR" || length != 13) return false;
      header.width = bigEndian32(body);
      header.height = bigEndian32(body + 4);
      header.depth = body[8];
      header.colour = body[9];
      if (body[10] != 0 || body[11] != 0 || body[12] > 1) return false;  // deflate, adaptive filters
      header.interlaced = body[12] == 1;
      if (!validDepth(header.colour, header.depth)) return false;
      // Checked before the buffers are sized from these numbers. The product is taken in 64 bits.
      if (header.width == 0 || header.height == 0 || header.width > static_cast<uint32_t>(limits.maxSide) ||
          header.height > static_cast<uint32_t>(limits.maxSide) ||
          static_cast<int64_t>(header.width) * header.height > limits.maxPixels) {
        return false;
      }
      seenHeader = true;
    } else if (kind == "IDAT") {
      if (dataEnded) return false;  // the image data is one run of chunks
      seenData = true;
      compressed.insert(compressed.end(), body, body + length);
    } else {
      // A later IDAT would now be refused.
      if (seenData) dataEnded = true;
      if (kind == "IEND") {
        seenEnd = true;
      } else if (kind == "PLTE") {
        if (seenData || length == 0 || length % 3 != 0 || length / 3 > 256) return false;
        // A palette cannot have more entries than the depth can index: 4 at depth 2.
        if (header.colour == kPalette && length / 3 > (1u << header.depth)) return false;
        palette.count = length / 3;
        for (size_t i = 0; i < palette.count; ++i) {
          palette.colours[i] = {body[i * 3], body[i * 3 + 1], body[i * 3 + 2]};
        }
      } else if (kind == "tRNS") {
        if (seenData) return false;
        if (header.colour == kPalette) {
          // Needs the palette to have come first. A list shorter than the palette leaves the
          // remaining entries opaque.
          if (palette.count == 0 || length > palette.count) return false;
          for (size_t i = 0; i < length; ++i) transparency.paletteAlpha[i] = body[i];
        } else if (header.colour == kGrey && length == 2) {
          transparency.keyed = true;
          transparency.key[0] = bigEndian16(body);
        } else if (header.colour == kRgb && length == 6) {
          transparency.keyed = true;
          for (int i = 0; i < 3; ++i) transparency.key[i] = bigEndian16(body + 2 * i);
        } else {
          // Reached by colour types that carry their own alpha, and by a key of the wrong length.
          return false;
        }
      } else if ((type[0] & 0x20) == 0) {
        // A capital first letter, with bit 0x20 clear, marks a critical chunk. tEXt is skipped,
        // while a second IHDR ends here.
        return false;  // a critical chunk we do not know
      }
    }
  }
  if (!seenData || (header.colour == kPalette && palette.count == 0)) return false;

  // The passes (one, unless interlaced), and the bytes each inflates to.
  const Pass* passes = header.interlaced ? kAdam7.data() : &kWhole;
  const size_t passCount = header.interlaced ? kAdam7.size() : 1;
  size_t total = 0;
  for (size_t p = 0; p < passCount; ++p) {
    const uint32_t columns = passSpan(header.width, passes[p].x, passes[p].dx);
    const uint32_t rows = passSpan(header.height, passes[p].y, passes[p].dy);
    // The 1 is each row's filter byte. Empty passes take no bytes at all: an interlaced 1 x 1
    // picture of 8-bit RGBA needs 5 in total, from the first pass.
    if (columns != 0 && rows != 0) total += rows * (header.rowBytes(columns) + 1);
  }
  // Sized from the header alone, so the compressed data cannot make it grow.
  std::vector<unsigned char> data(total);
  Inflater inflater;
  if (!inflater.inflateAll(compressed, data)) return false;

  std::vector<uint8_t> pixels(static_cast<size_t>(header.width) * header.height * 4);
  // The passes lie back to back in `data`; this loop must skip the same empty ones as the sum
  // above, or the offsets drift.
  size_t offset = 0;
  for (size_t p = 0; p < passCount; ++p) {
    const uint32_t columns = passSpan(header.width, passes[p].x, passes[p].dx);
    const uint32_t rows = passSpan(header.height, passes[p].y, passes[p].dy);
    if (columns == 0 || rows == 0) continue;
    const size_t length = header.rowBytes(columns);
    // Called once per pass, because the first row of a pass must not be predicted from the last
    // row of the previous one.
    if (!unfilter(data.data() + offset, rows, length, header.filterStep())) return false;
    if (!placeRows(header, passes[p], columns, rows, data.data() + offset, palette, transparency, pixels.data())) {
      return false;
    }
    offset += rows * (length + 1);
  }
  // Both fit an int, having been held to limits.maxSide.
  width = static_cast<int>(header.width);
  height = static_cast<int>(header.height);
  rgba = std::move(pixels);
  return true;
}
