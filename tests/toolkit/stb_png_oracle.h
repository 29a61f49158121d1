// stb_image's PNG reader, which the toolkit used before it had its own: the
// tests hold the skin's pictures against it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

bool stbReadPng(std::string_view bytes, int& width, int& height, std::vector<uint8_t>& rgba);
