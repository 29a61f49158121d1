// What a control needs while it paints.
#pragma once

#include "toolkit/geometry.h"
#include "toolkit/paint/surface.h"

class TextRenderer;

struct PaintContext {
  Surface& surface;
  TextRenderer& text;
  Rect clip;  // the parent's rectangle, cut by every ancestor's and the dirty area
};
