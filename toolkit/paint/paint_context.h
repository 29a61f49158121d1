// What a control needs while it paints.
#pragma once

#include "toolkit/geometry.h"
#include "toolkit/paint/surface.h"

class TextRenderer;

// Rectangles are in layout units; `scale` turns them into the surface's
// pixels where something is drawn.
struct PaintContext {
  Surface& surface;
  TextRenderer& text;
  Rect clip;  // the parent's rectangle, cut by every ancestor's and the dirty area
  Scale scale;
  Rect pixels;  // the surface's pixels being painted: nothing outside them is touched

  // The same, drawing only within `area`.
  PaintContext within(const Rect& area) const { return {surface, text, area, scale, pixels}; }
  // The clip in the surface's pixels.
  Rect deviceClip() const { return scale.toDevice(clip).intersect(pixels); }
};
