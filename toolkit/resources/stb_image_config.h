// stb_image as the toolkit builds it: JPEG from memory only (PNG has its
// own reader, png_reader.h, over the zlib the program carries anyway).
#pragma once

#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 8192

#include <stb_image.h>
