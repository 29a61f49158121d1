/*
 * Turns picture names into premultiplied pixels and keeps the results. Encoded bytes come from the
 * skin archive or a fallback file, pass through decodePicture and land in one map that both get
 * overloads share. That map holds three kinds of keys: the lower-case name, the name with "@2x"
 * and the name with "@" and a DPI. The scaled get starts with the plain one, because the picture's
 * own size decides how large the result must be. The map owns the pictures, so callers borrow the
 * pointers.
 */
#include "toolkit/resources/pictures.h"

#include <cstdio>

#include "base/ascii.h"
#include "base/scoped.h"
#include "toolkit/paint/compositor.h"
#include "toolkit/resources/png_reader.h"
#include "toolkit/resources/skin_archive.h"
#include "toolkit/resources/stb_image_config.h"

namespace {

using ScopedPixels = Scoped<PointerTraits<stbi_uc, stbi_image_free>>;

// Appends to `out`, which may hold part of the file when the result is false.
bool readFallbackFile(const std::string& path, std::string& out) {
  ScopedFile file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  char chunk[16384];
  for (;;) {
    const size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
    if (got == 0) break;
    // Checked before appending, so `out` never grows past the limit.
    if (out.size() + got > kMaxPictureFileBytes) return false;
    out.append(chunk, got);
  }
  // fread returns 0 at the end of the file and on an error alike; ferror tells them apart.
  return std::ferror(file.get()) == 0;
}

// Straight RGBA, 4 bytes a pixel, as the toolkit keeps it.
Picture premultiplied(const uint8_t* p, int width, int height) {
  Picture decoded;
  decoded.width = width;
  decoded.height = height;
  decoded.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  decoded.opaque = true;
  for (uint32_t& pixel : decoded.pixels) {
    // Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255 = 100. Alpha 255
    // leaves a colour as it was.
    const uint32_t a = p[3];
    // Premultiplied once here, so every draw blends with one multiply.
    const uint32_t r = (p[0] * a + 127) / 255;
    const uint32_t g = (p[1] * a + 127) / 255;
    const uint32_t b = (p[2] * a + 127) / 255;
    pixel = (a << 24) | (r << 16) | (g << 8) | b;
    decoded.opaque = decoded.opaque && a == 255;
    p += 4;
  }
  return decoded;
}

}  // namespace

bool decodePicture(std::string_view bytes, Picture& picture) {
  if (bytes.empty() || bytes.size() > kMaxPictureFileBytes) return false;
  int width = 0;
  int height = 0;
  if (looksLikePng(bytes)) {
    std::vector<uint8_t> rgba;
    if (!readPng(bytes, PngLimits{kMaxPictureSide, kMaxPicturePixels}, width, height, rgba)) return false;
    picture = premultiplied(rgba.data(), width, height);
    return true;
  }
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  // Fits an int, since the size was checked against 32 MiB above.
  const int length = static_cast<int>(bytes.size());
  int channels = 0;
  // Reads just the dimensions, so the limits apply before memory for the pixels is taken.
  if (stbi_info_from_memory(data, length, &width, &height, &channels) == 0) return false;
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide ||
      static_cast<int64_t>(width) * height > kMaxPicturePixels) {
    return false;
  }
  // The final 4 asks for RGBA whatever the file holds; premultiplied steps through the data 4
  // bytes at a time.
  ScopedPixels rgba(stbi_load_from_memory(data, length, &width, &height, &channels, 4));
  if (!rgba) return false;
  picture = premultiplied(rgba.get(), width, height);
  return true;
}

bool isPlainRelativeName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  if (name.find(':') != std::string_view::npos) return false;
  size_t start = 0;
  // A trailing separator leaves an empty last component, which passes. "a/../b" fails at its
  // second component, while "a..b" is a single harmless-looking name and passes.
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

const Picture* PictureCache::get(std::string_view file) {
  if (file.empty()) return nullptr;
  std::string key = toLowerAscii(file);
  const auto found = cache_.find(key);
  // May be null: a remembered failure.
  if (found != cache_.end()) return found->second.get();

  std::string bytes;
  const ReadStatus status = archive_.read(file, kMaxPictureFileBytes, bytes);
  bool ok = status == ReadStatus::kOk;
  // Other read failures do not fall back to a file; they are cached as null.
  if (status == ReadStatus::kNotFound && isPlainRelativeName(file)) {
    const std::string folder = fallbackFolder_.empty() ? "" : fallbackFolder_ + "/";
    ok = readFallbackFile(folder + std::string(file), bytes);
  }
  auto picture = std::make_unique<Picture>();
  if (!ok || !decodePicture(bytes, *picture)) picture.reset();
  return cache_.emplace(std::move(key), std::move(picture)).first->second.get();
}

namespace {

// "install_bk.png" as "install_bk.jpg"; a name without an extension gets one.
std::string jpegNameOf(std::string_view file) {
  const size_t dot = file.rfind('.');
  const size_t slash = file.find_last_of("/\\");
  // The dot must follow the last separator: "v1.2/logo" becomes "v1.2/logo.jpg", not "v1.jpg".
  const bool hasExtension = dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
  return std::string(file.substr(0, hasExtension ? dot : file.size())) + ".jpg";
}

}  // namespace

const Picture* PictureCache::get(std::string_view file, const Scale& scale) {
  if (scale.isIdentity()) return get(file);
  // Stays valid while entries are added below, because the map stores pointers to the pictures.
  const Picture* own = get(file);
  if (own == nullptr) return nullptr;
  const std::string lower = toLowerAscii(file);
  const std::string key = lower + "@" + std::to_string(scale.dpi);
  const auto found = cache_.find(key);
  if (found != cache_.end()) return found->second.get();

  // The larger version counts only when it is the same picture at twice
  // the size.
  const Picture* source = own;
  if (scale.dpi > Scale::kLayoutDpi && doubled_ != nullptr) {
    const std::string doubledKey = lower + "@2x";
    // Looked up apart from the scaled result, so several scales share one decoded larger picture,
    // or one remembered refusal.
    auto known = cache_.find(doubledKey);
    if (known == cache_.end()) {
      std::string bytes;
      auto picture = std::make_unique<Picture>();
      // A smooth picture may travel in the larger set as a JPEG of its stem.
      const bool read = doubled_->read(file, kMaxPictureFileBytes, bytes) == ReadStatus::kOk ||
                        doubled_->read(jpegNameOf(file), kMaxPictureFileBytes, bytes) == ReadStatus::kOk;
      if (!read || !decodePicture(bytes, *picture) ||
          picture->width != 2 * own->width || picture->height != 2 * own->height) {
        picture.reset();
      }
      known = cache_.emplace(doubledKey, std::move(picture)).first;
    }
    if (known->second != nullptr) source = known->second.get();
  }
  // A 100 x 40 picture at 144 DPI becomes 150 x 60, whether it is made from its own pixels or from
  // a 200 x 80 version.
  const Size size = scale.toDevice(Size{own->width, own->height});
  auto scaled = std::make_unique<Picture>(resizedPicture(*source, size.width, size.height));
  return cache_.emplace(key, std::move(scaled)).first->second.get();
}
