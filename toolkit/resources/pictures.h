// Pictures named by the layouts: read from the skin archive (or, when it
// has no such entry, from a file in the current folder), decoded once and
// kept. A picture that cannot be found or decoded is remembered as such and
// never tried again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "toolkit/geometry.h"

class SkinArchive;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // premultiplied 0xAARRGGBB, row by row from the top
  bool opaque = false;           // every pixel has alpha 255
};

// Larger pictures are refused rather than decoded.
inline constexpr int kMaxPictureSide = 8192;
inline constexpr int64_t kMaxPicturePixels = 16 * 1024 * 1024;
inline constexpr size_t kMaxPictureFileBytes = 32 * 1024 * 1024;

// Decodes PNG (with alpha) or baseline JPEG. False, leaving `picture`
// untouched, for other formats, damaged data, or pictures beyond the limits.
bool decodePicture(std::string_view bytes, Picture& picture);

// True for a name that stays inside the folder it is looked up in: not
// empty, not absolute, no drive or device prefix, no ".." component.
bool isPlainRelativeName(std::string_view name);

class PictureCache {
 public:
  // `doubled`, when it holds a picture of the same name (or a JPEG of its
  // stem: "install_bk.jpg" for "install_bk.png"), has it drawn at twice the
  // size, for displays above 100 %.
  explicit PictureCache(const SkinArchive& archive, const SkinArchive* doubled = nullptr)
      : archive_(archive), doubled_(doubled) {}
  PictureCache(const PictureCache&) = delete;
  PictureCache& operator=(const PictureCache&) = delete;

  // The decoded picture `file`, or null when it cannot be found or decoded.
  // Names are matched without regard to case. The fallback file is opened
  // only for a plain relative name (isPlainRelativeName).
  const Picture* get(std::string_view file);

  // The picture `file` at `scale`: its size in layout units (the size of
  // get(file)) turned into pixels. Made from the larger version where the
  // scale needs more than the picture's own pixels, scaled down with area
  // averaging; never enlarged from the small one while a larger one is
  // there. At 96 DPI, get(file) itself.
  const Picture* get(std::string_view file, const Scale& scale);

  // Tests look for fallback files in a scratch folder instead of the
  // current one ("" restores the current folder).
  void setFallbackFolderForTesting(std::string folder) { fallbackFolder_ = std::move(folder); }

 private:
  const SkinArchive& archive_;
  const SkinArchive* doubled_;
  std::string fallbackFolder_;
  std::unordered_map<std::string, std::unique_ptr<Picture>> cache_;  // null: failed before
};
