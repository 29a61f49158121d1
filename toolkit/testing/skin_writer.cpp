/*
 * Builds test pictures and ZIP archives wholly in memory. Pixels are split into channel bytes,
 * encoded by stb_image_write into a string, and such strings can then be packed as files by
 * libzip. The archive is written to a growing libzip buffer, which is read back only after the
 * archive has been closed.
 */
#include "toolkit/testing/skin_writer.h"

#include <zip.h>

#include <cstdio>

#include "base/scoped.h"
#include "extract/zip_owners.h"
#include "toolkit/testing/stb_image_write_config.h"

namespace {


// stb_image_write hands over its output in pieces, so each one is added to the string that
// `context` points to.
void append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

// Puts each pixel's bytes in the order red, green, blue and, for a count of 4, alpha: 0x80FF4020
// becomes FF 40 20 80, or FF 40 20 for a count of 3.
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
  ScopedZipSource buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
  zip_error_fini(&error);
  if (!buffer) return {};
  zip_error_init(&error);
  ScopedZip archive(zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error));
  zip_error_fini(&error);
  if (!archive) return {};
  // The archive frees the buffer on close; its bytes are read after that.
  zip_source_keep(buffer.get());
  // The sources point into `files` without copying, and libzip reads them during zip_close, so the
  // strings must stay unchanged until then.
  for (const SkinFile& file : files) {
    // The archive takes the source once it is added.
    ScopedZipSource source(zip_source_buffer(archive.get(), file.bytes.data(), file.bytes.size(), 0));
    if (!source || zip_file_add(archive.get(), file.name.c_str(), source.get(), ZIP_FL_ENC_UTF_8) < 0) return {};
    (void)source.take();
  }
  // Written on close; a failed close leaves it to be discarded.
  if (zip_close(archive.get()) != 0) return {};
  (void)archive.take();
  // The reference kept above still holds the finished archive. Its size is found by seeking to the
  // end, and a short read gives an empty result, not half an archive.
  std::vector<uint8_t> bytes;
  if (zip_source_open(buffer.get()) != 0) return {};
  zip_source_seek(buffer.get(), 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(buffer.get());
  zip_source_seek(buffer.get(), 0, SEEK_SET);
  if (size > 0) {
    bytes.resize(static_cast<size_t>(size));
    if (zip_source_read(buffer.get(), bytes.data(), bytes.size()) != size) bytes.clear();
  }
  zip_source_close(buffer.get());
  return bytes;
}

// `pixels` must hold at least width * height values; rows are packed without padding, hence the
// stride of width * 4.
std::string encodePng(int width, int height, const std::vector<uint32_t>& pixels) {
  std::string out;
  const std::vector<unsigned char> rgba = channels(pixels, 4);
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
