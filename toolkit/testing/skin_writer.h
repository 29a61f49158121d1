// Making skin packages in memory, for tests, benchmarks and the fuzzer: a
// ZIP archive of named files, and PNG or JPEG pictures from pixels. Not part
// of the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SkinFile {
  std::string name;
  std::string bytes;
};

// A ZIP archive (deflated entries) holding `files` in order; empty when
// libzip refuses.
std::vector<uint8_t> writeSkinArchive(const std::vector<SkinFile>& files);

// Pictures from straight (not premultiplied) 0xAARRGGBB pixels, row by row.
std::string encodePng(int width, int height, const std::vector<uint32_t>& pixels);
// Alpha is dropped; quality 95.
std::string encodeJpeg(int width, int height, const std::vector<uint32_t>& pixels);
// One colour all over.
std::string solidPng(int width, int height, uint32_t argb);
