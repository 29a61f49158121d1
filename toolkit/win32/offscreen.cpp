/*
 * Loads a layout into a temporary window object, sizes it and paints it into a bitmap, stopping
 * early when loading or the size fails.
 */
#include "toolkit/win32/offscreen.h"

#include "toolkit/window.h"
#include "toolkit/win32/gdi_text_renderer.h"

RenderedLayout renderLayout(Skin& skin, std::string_view file, Size size) {
  GdiTextRenderer text;
  CWindowUI window(skin);
  window.setTextMeasurer(&text);
  RenderedLayout rendered;
  rendered.loaded = window.load(file);
  if (!rendered.loaded) return rendered;
  // One missing side replaces both: 300 x 0 takes the layout's whole size.
  if (size.width <= 0 || size.height <= 0) size = window.attributes().size;
  if (size.width <= 0 || size.height <= 0 || size.width > kMaxRenderSide || size.height > kMaxRenderSide) {
    return rendered;
  }
  window.setClientSize(size);
  rendered.pixels = Bitmap(window.clientSize().width, window.clientSize().height);
  Surface surface = rendered.pixels.surface();
  window.paint(surface, text);
  return rendered;
}
