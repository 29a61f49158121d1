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

// The same at `scale`: `area` and the descriptor are in layout units, as
// for a picture of the layouts' size; `clip` is in the surface's pixels,
// and `picture` is that picture already at the scale (PictureCache::get
// with a scale), so that what is drawn at its own size is copied pixel for
// pixel.
void drawImage(Surface& surface, const Rect& clip, const Picture& picture, const ImageDescriptor& image,
               const Rect& area, const Scale& scale);

// `from` at `width` x `height`: each pixel the mean of the area of `from` it
// covers where the picture shrinks (no detail is skipped, nothing aliases),
// and interpolated between neighbours where it grows.
Picture resizedPicture(const Picture& from, int width, int height);
