/*
 * Encodes pixels as PNG or JPEG and packs named files into a ZIP archive, all in memory. The
 * archive is written into a growing libzip buffer, which is read back once closing the archive has
 * filled it. Any libzip failure on the way gives an empty result.
 */
#include "toolkit/testing/skin_writer.h"

#include <zip.h>

#include <cstdio>

#include "base/scoped.h"
#include "toolkit/testing/stb_image_write_config.h"

namespace {

using ScopedSource = Scoped<PointerTraits<zip_source_t, zip_source_free>>;

// The encoders call this repeatedly with pieces of the output; `context` is the string being
// built.
void append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

// Splits each pixel into bytes in the order the encoders expect: 0xFF112233 becomes 11 22 33, then
// FF when `count` is 4.
std::vector<unsigned char> channels(const std::vector<uint32_t>& pixels, int count) {
  std::vector<unsigned char> out;
  out.reserve(pixels.size() * static_cast<size_t>(count));
  for (const uint32_t p : pixels) {
    out.push_back(static_cast<unsigned char>(p >> 16));
    out.push_back(static_cast<unsigned char>(p >> 8));
    out.push_back(static_cast<unsigned char>(p));
    if (count == 4) out.push_back(static_cast<unsigned char>(p >> 24));
  }
  return out;
}

}  // namespace

std::vector<uint8_t> writeSkinArchive(const std::vector<SkinFile>& files) {
  zip_error_t error;
  zip_error_init(&error);
  ScopedSource buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
  zip_error_fini(&error);
  if (!buffer) return {};
  zip_error_init(&error);
  zip_t* archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
  zip_error_fini(&error);
  if (archive == nullptr) return {};
  // The archive frees the buffer on close; its bytes are read after that.
  zip_source_keep(buffer.get());
  for (const SkinFile& file : files) {
    // The bytes are not copied, so `files` must stay unchanged until zip_close has read them.
    zip_source_t* source = zip_source_buffer(archive, file.bytes.data(), file.bytes.size(), 0);
    if (source == nullptr || zip_file_add(archive, file.name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      // The source belongs to the archive only after a successful add; until then it must be freed
      // here.
      zip_source_free(source);
      zip_discard(archive);
      return {};
    }
  }
  if (zip_close(archive) != 0) {
    // A failed close leaves the archive open, so it still has to be discarded.
    zip_discard(archive);
    return {};
  }
  std::vector<uint8_t> bytes;
  if (zip_source_open(buffer.get()) != 0) return {};
  zip_source_seek(buffer.get(), 0, SEEK_END);
  // Seeking to the end and asking for the position gives the archive's size.
  const zip_int64_t size = zip_source_tell(buffer.get());
  zip_source_seek(buffer.get(), 0, SEEK_SET);
  if (size > 0) {
    bytes.resize(static_cast<size_t>(size));
    // A short read counts as failure, since a truncated archive would be useless.
    if (zip_source_read(buffer.get(), bytes.data(), bytes.size()) != size) bytes.clear();
  }
  zip_source_close(buffer.get());
  return bytes;
}

std::string encodePng(int width, int height, const std::vector<uint32_t>& pixels) {
  std::string out;
  const std::vector<unsigned char> rgba = channels(pixels, 4);
  // The last argument is the row stride in bytes: rows are packed without padding.
  stbi_write_png_to_func(append, &out, width, height, 4, rgba.data(), width * 4);
  return out;
}

std::string encodeJpeg(int width, int height, const std::vector<uint32_t>& pixels) {
  std::string out;
  const std::vector<unsigned char> rgb = channels(pixels, 3);
  stbi_write_jpg_to_func(append, &out, width, height, 3, rgb.data(), 95);
  return out;
}

std::string solidPng(int width, int height, uint32_t argb) {
  return encodePng(width, height, std::vector<uint32_t>(static_cast<size_t>(width) * static_cast<size_t>(height), argb));
}
