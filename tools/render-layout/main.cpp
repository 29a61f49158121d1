// render-layout: paints one layout of a skin archive into a PNG, GDI text
// included, without a window: what a window of that layout shows before
// any input. For reviews and screenshot comparisons.
//
//   render-layout SKIN.zip LAYOUT OUT.png [WIDTHxHEIGHT]
//
// Without a size the layout's own size attribute is used. Exit codes: 0
// written; 1 the layout cannot be built (why, on stderr); 2 usage; 3 the
// archive cannot be read; 4 the PNG cannot be written.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "toolkit/resources/skin.h"
#include "toolkit/win32/offscreen.h"

namespace {

// No skin comes near this; a larger file is not one.
constexpr std::streamoff kMaxArchiveBytes = 256 * 1024 * 1024;

bool readFile(const char* path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size <= 0 || size > kMaxArchiveBytes) return false;
  bytes.resize(static_cast<size_t>(size));
  in.seekg(0);
  return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes.data()), size));
}

void putBigEndian(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void putChunk(std::string& out, const char* type, const std::string& data) {
  putBigEndian(out, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  putBigEndian(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                static_cast<uInt>(body.size()))));
}

// 8-bit RGBA, straight alpha, no filtering.
bool encodePng(const Bitmap& pixels, std::string& png) {
  std::string rows;
  rows.reserve(static_cast<size_t>(pixels.height()) * (1 + 4 * static_cast<size_t>(pixels.width())));
  for (int y = 0; y < pixels.height(); ++y) {
    rows += '\0';
    for (int x = 0; x < pixels.width(); ++x) {
      const uint32_t p = pixels.pixel(x, y);
      const uint32_t alpha = p >> 24;
      const auto channel = [&](int shift) {
        const uint32_t value = (p >> shift) & 0xFF;
        return static_cast<char>(alpha == 0 ? 0 : (value * 255 + alpha / 2) / alpha);
      };
      rows += channel(16);
      rows += channel(8);
      rows += channel(0);
      rows += static_cast<char>(alpha);
    }
  }
  uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(rows.data()),
                static_cast<uLong>(rows.size()), Z_BEST_COMPRESSION) != Z_OK) {
    return false;
  }
  packed.resize(packedSize);
  std::string header;
  putBigEndian(header, static_cast<uint32_t>(pixels.width()));
  putBigEndian(header, static_cast<uint32_t>(pixels.height()));
  header += std::string("\x08\x06\x00\x00\x00", 5);
  png = "\x89PNG\r\n\x1a\n";
  putChunk(png, "IHDR", header);
  putChunk(png, "IDAT", packed);
  putChunk(png, "IEND", {});
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::fputs("usage: render-layout SKIN.zip LAYOUT OUT.png [WIDTHxHEIGHT]\n", stderr);
    return 2;
  }
  Size size;
  if (argc == 5 && (std::sscanf(argv[4], "%dx%d", &size.width, &size.height) != 2 || size.width <= 0 ||
                    size.height <= 0 || size.width > kMaxRenderSide || size.height > kMaxRenderSide)) {
    std::fprintf(stderr, "render-layout: %s is no size such as 656x415 (at most %dx%d)\n", argv[4],
                 kMaxRenderSide, kMaxRenderSide);
    return 2;
  }
  std::vector<uint8_t> archive;
  if (!readFile(argv[1], archive)) {
    std::fprintf(stderr, "render-layout: cannot read %s\n", argv[1]);
    return 3;
  }
  Skin skin;
  if (!skin.registerArchive(std::move(archive))) {
    std::fprintf(stderr, "render-layout: %s is no ZIP archive\n", argv[1]);
    return 3;
  }
  const RenderedLayout rendered = renderLayout(skin, argv[2], size);
  if (!rendered.loaded) {
    std::fprintf(stderr, "render-layout: %s\n", rendered.loaded.description().c_str());
    return 1;
  }
  if (rendered.pixels.width() == 0 || rendered.pixels.height() == 0) {
    std::fprintf(stderr, "render-layout: %s has no size, or one beyond %d x %d; give one\n", argv[2],
                 kMaxRenderSide, kMaxRenderSide);
    return 1;
  }
  std::string png;
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  if (!encodePng(rendered.pixels, png) || !out.write(png.data(), static_cast<std::streamsize>(png.size())) ||
      !out.flush()) {
    std::fprintf(stderr, "render-layout: cannot write %s\n", argv[3]);
    return 4;
  }
  return 0;
}
