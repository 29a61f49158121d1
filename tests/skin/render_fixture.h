// A window of the skin painted as the program paints it, with the system's
// text, and written as a PNG for people to look at. Windows only.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/platform/text_renderer.h"
#include "toolkit/testing/skin_writer.h"
#include "toolkit/window.h"

// A premultiplied pixel as its straight colour.
uint32_t straight(uint32_t pixel);

// Lays `window` out, paints it with `text` at its scale and writes it to
// `path`; the painted pixels, premultiplied.
Bitmap renderToPng(CWindowUI& window, TextRenderer& text, const std::string& path);
