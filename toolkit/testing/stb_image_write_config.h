// stb_image_write as the fixtures use it: to memory only.
#pragma once

#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
