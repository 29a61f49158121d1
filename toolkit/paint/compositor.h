// Pixel operations of the painter. Every one blends source-over with the
// source's alpha and touches no pixel outside `clip` or the surface.
// Colours are straight 0xAARRGGBB (alpha 0 draws nothing); pictures are
// premultiplied.
#pragma once

#include <cstdint>

#include "toolkit/geometry.h"
#include "toolkit/markup/values.h"
#include "toolkit/paint/surface.h"
#include "toolkit/resources/pictures.h"

uint32_t premultiply(uint32_t argb);

void fillRect(Surface& surface, const Rect& clip, const Rect& rect, uint32_t argb);

// The four bands inside `rect`, `widths` thick (left, top, right, bottom).
void drawBorder(Surface& surface, const Rect& clip, const Rect& rect, const Rect& widths,
                uint32_t argb);

// Stretches `source` of `picture` onto `target` with bilinear filtering.
// `corner` gives the widths of the source's borders that keep their size:
// corners unscaled, edges stretched along their length, the middle both
// ways. Corners wider than the target shrink in proportion. `source` must lie
// inside the picture.
void drawPicture(Surface& surface, const Rect& clip, const Picture& picture, const Rect& source,
                 const Rect& target, const Rect& corner);

// Draws `picture` as `image` describes it for a control placed at `area`:
// the source cut to the picture, the dest relative to `area` with its right
// and bottom cut to it.
void drawImage(Surface& surface, const Rect& clip, const Picture& picture,
               const ImageDescriptor& image, const Rect& area);
