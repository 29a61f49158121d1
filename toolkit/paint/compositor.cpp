/*
 * Blends colours and pictures into a surface of premultiplied pixels. drawImage turns a descriptor
 * into source, target and corner sizes, drawPicture splits those into nine pieces, and stretch
 * samples each piece and blends it; fillRect and drawBorder do the same job for plain colours.
 * Both fillRect and stretch cut their area to the clip and the surface before they touch a row, so
 * callers may pass rectangles that reach outside. resizedPicture produces a new picture instead,
 * averaging when it shrinks and going through drawPicture when it grows.
 */
#include "toolkit/paint/compositor.h"

#include <algorithm>
#include <vector>

namespace {

// p * f / 255 on all four channels at once, rounded.
inline uint32_t scale(uint32_t p, uint32_t f) {
  // Two channels share one word, each in a 16-bit lane. With f up to 255 a lane reaches at most
  // 255 * 255 + 128 = 65153, so nothing carries into its neighbour. Adding the lane's own high
  // byte before the shift makes it a rounded division by 255: 200 * 128 gives 25728, then 25828,
  // then 100.
  uint32_t rb = (p & 0x00FF00FFu) * f + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  uint32_t ag = ((p >> 8) & 0x00FF00FFu) * f + 0x00800080u;
  // Alpha and green were shifted down for the multiplication, and their results already sit in the
  // high byte of each lane, so masking replaces the shift back.
  ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  return rb | ag;
}

inline void blend(uint32_t& dst, uint32_t src) {
  const uint32_t alpha = src >> 24;
  if (alpha == 255) {
    dst = src;
  } else if (alpha != 0) {
    // This needs a premultiplied source: no channel exceeds alpha and the scaled destination adds
    // at most 255 - alpha, so the sum stays within a byte and cannot carry into the next channel.
    dst = src + scale(dst, 255 - alpha);
  }
}

// a*(256-w) + b*w, per channel, w in 0..255.
inline uint32_t lerp(uint32_t a, uint32_t b, uint32_t w) {
  // The weights add up to 256, so a lane holds at most 255 * 256 and cannot overflow. Weight 0
  // returns `a` unchanged. Using the same weights on alpha and colour keeps premultiplied pixels
  // valid.
  const uint32_t rb = (((a & 0x00FF00FFu) * (256 - w) + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
  const uint32_t ag = (((a >> 8) & 0x00FF00FFu) * (256 - w) + ((b >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u;
  return rb | ag;
}

struct Tap {
  int first;   // index into the source slice
  int second;  // the next one, or the same at the slice's end
  uint32_t weight;  // of `second`, 0..255
};

// Where target pixel i (of `to`) samples a slice of `from` pixels: centres
// mapped onto centres, clamped to the slice so neighbours never bleed in.
Tap tapFor(int i, int from, int to) {
  // Positions are 16.16 fixed point, and 32768 is the half pixel between an edge and a centre.
  // Stretching 2 pixels to 4 gives -0.25, 0.25, 0.75 and 1.25, clamped to 0..1: weights 0, 64 and
  // 192 from the first pixel, then the last pixel alone.
  int64_t pos = ((static_cast<int64_t>(2 * i + 1) * from) << 16) / (2 * static_cast<int64_t>(to)) - 32768;
  pos = std::clamp<int64_t>(pos, 0, static_cast<int64_t>(from - 1) << 16);
  const int first = static_cast<int>(pos >> 16);
  return {first, std::min(first + 1, from - 1), static_cast<uint32_t>((pos >> 8) & 0xFF)};
}

void stretch(Surface& surface, const Rect& clip, const Picture& picture, const Rect& source,
             const Rect& target) {
  // Pieces without area are normal here, since drawPicture passes all nine even when a border is
  // zero.
  if (source.empty() || target.empty()) return;
  const Rect visible = target.intersect(clip).intersect(surface.bounds());
  if (visible.empty()) return;
  const int sw = source.width();
  const int sh = source.height();
  const uint32_t* base = picture.pixels.data() + static_cast<ptrdiff_t>(source.top) * picture.width + source.left;

  // At equal size no sampling is needed: pixels are copied if the picture is opaque, otherwise
  // blended one to one, so nothing is blurred.
  if (sw == target.width() && sh == target.height()) {
    for (int y = visible.top; y < visible.bottom; ++y) {
      const uint32_t* from = base + static_cast<ptrdiff_t>(y - target.top) * picture.width + (visible.left - target.left);
      uint32_t* to = surface.row(y) + visible.left;
      if (picture.opaque) {
        std::copy(from, from + visible.width(), to);
      } else {
        for (int x = 0; x < visible.width(); ++x) blend(to[x], from[x]);
      }
    }
    return;
  }

  std::vector<Tap> columns(static_cast<size_t>(visible.width()));
  for (int x = visible.left; x < visible.right; ++x) {
    // Counted from the target's edge, not the visible one, so a partly clipped redraw samples the
    // same source positions as a full one. The taps are computed once because they are the same
    // for each row.
    columns[static_cast<size_t>(x - visible.left)] = tapFor(x - target.left, sw, target.width());
  }
  for (int y = visible.top; y < visible.bottom; ++y) {
    const Tap row = tapFor(y - target.top, sh, target.height());
    const uint32_t* upper = base + static_cast<ptrdiff_t>(row.first) * picture.width;
    const uint32_t* lower = base + static_cast<ptrdiff_t>(row.second) * picture.width;
    uint32_t* to = surface.row(y) + visible.left;
    if (row.weight == 0) {
      // Rows that land on a source row (every row when only the width
      // changes) need no second interpolation.
      for (size_t x = 0; x < columns.size(); ++x) {
        const Tap& c = columns[x];
        blend(to[x], lerp(upper[c.first], upper[c.second], c.weight));
      }
      continue;
    }
    for (size_t x = 0; x < columns.size(); ++x) {
      const Tap& c = columns[x];
      const uint32_t top = lerp(upper[c.first], upper[c.second], c.weight);
      const uint32_t bottom = lerp(lower[c.first], lower[c.second], c.weight);
      blend(to[x], lerp(top, bottom, row.weight));
    }
  }
}

// Splits one axis into three spans: leading border, middle, trailing border.
struct Split {
  // Four boundaries for three spans: span i runs from entry i to entry i + 1, in the source and in
  // the target alike.
  int source[4];
  int target[4];
};

Split split(int sourceStart, int sourceEnd, int lead, int trail, int targetStart, int targetEnd) {
  const int sourceLength = sourceEnd - sourceStart;
  // The leading border is served first and the trailing one gets what is left: in a source of 30,
  // borders of 25 and 10 become 25 and 5, so the boundaries never run backwards.
  lead = std::clamp(lead, 0, sourceLength);
  trail = std::clamp(trail, 0, sourceLength - lead);
  const int64_t targetLength = static_cast<int64_t>(targetEnd) - targetStart;
  int64_t targetLead = lead;
  int64_t targetTrail = trail;
  if (lead + trail > targetLength) {
    // Borders too long for the target share it in proportion: 10 and 10 in a target of 12 become 6
    // and 6, which leaves the middle empty. The trailing part is the remainder, so rounding leaves
    // no gap.
    targetLead = lead + trail == 0 ? 0 : targetLength * lead / (lead + trail);
    targetTrail = targetLength - targetLead;
  }
  return {{sourceStart, sourceStart + lead, sourceEnd - trail, sourceEnd},
          {targetStart, static_cast<int>(targetStart + targetLead),
           static_cast<int>(targetEnd - targetTrail), targetEnd}};
}

}  // namespace

uint32_t premultiply(uint32_t argb) {
  const uint32_t alpha = argb >> 24;
  // Scaling also multiplies alpha by itself, so the original alpha is put back: 0x80FF0000 becomes
  // 0x80800000.
  return (argb & 0xFF000000u) | (scale(argb, alpha) & 0x00FFFFFFu);
}

void fillRect(Surface& surface, const Rect& clip, const Rect& rect, uint32_t argb) {
  const uint32_t color = premultiply(argb);
  if ((color >> 24) == 0) return;
  const Rect visible = rect.intersect(clip).intersect(surface.bounds());
  if (visible.empty()) return;
  for (int y = visible.top; y < visible.bottom; ++y) {
    uint32_t* row = surface.row(y);
    if ((color >> 24) == 255) {
      std::fill(row + visible.left, row + visible.right, color);
    } else {
      for (int x = visible.left; x < visible.right; ++x) blend(row[x], color);
    }
  }
}

void drawBorder(Surface& surface, const Rect& clip, const Rect& rect, const Rect& widths,
                uint32_t argb) {
  // Each band keeps inside the rectangle, even for widths larger than it.
  const Rect inner = rect.deflate({std::max(widths.left, 0), std::max(widths.top, 0),
                                   std::max(widths.right, 0), std::max(widths.bottom, 0)});
  // The top and bottom bands take the corners and the side bands run only between them. With the
  // limits here no two bands overlap, even for oversized widths; an overlap would blend a
  // translucent colour twice.
  const int top = std::min(inner.top, rect.bottom);
  const int bottom = std::max(inner.bottom, top);
  fillRect(surface, clip, {rect.left, rect.top, rect.right, top}, argb);
  fillRect(surface, clip, {rect.left, bottom, rect.right, rect.bottom}, argb);
  const int left = std::min(inner.left, rect.right);
  fillRect(surface, clip, {rect.left, top, left, bottom}, argb);
  fillRect(surface, clip, {std::max(inner.right, left), top, rect.right, bottom}, argb);
}

void drawPicture(Surface& surface, const Rect& clip, const Picture& picture, const Rect& source,
                 const Rect& target, const Rect& corner) {
  if (source.empty() || target.empty()) return;
  const Split xs = split(source.left, source.right, corner.left, corner.right, target.left, target.right);
  const Split ys = split(source.top, source.bottom, corner.top, corner.bottom, target.top, target.bottom);
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      stretch(surface, clip, picture,
              {xs.source[column], ys.source[row], xs.source[column + 1], ys.source[row + 1]},
              {xs.target[column], ys.target[row], xs.target[column + 1], ys.target[row + 1]});
    }
  }
}

void drawImage(Surface& surface, const Rect& clip, const Picture& picture,
               const ImageDescriptor& image, const Rect& area) {
  drawImage(surface, clip, picture, image, area, Scale());
}

void drawImage(Surface& surface, const Rect& clip, const Picture& picture, const ImageDescriptor& image,
               const Rect& area, const Scale& scale) {
  Rect source{0, 0, picture.width, picture.height};
  // Cutting the source does not shrink the target: at scale 1, a source of 0..40 in a picture 32
  // wide becomes 0..32 and is still stretched over the whole target.
  if (image.hasSource) source = scale.toDevice(image.source).intersect(source);
  if (source.empty()) return;
  Rect target = area;
  if (image.hasDest) {
    // Sums are taken in 64 bits and clamped, so extreme values cannot overflow. For an area of
    // 10..60, a dest of 5..80 gives 15..60. A dest that starts beyond the area ends up empty and
    // draws nothing.
    target = {clampCoordinate(static_cast<int64_t>(area.left) + image.dest.left),
              clampCoordinate(static_cast<int64_t>(area.top) + image.dest.top),
              std::min(area.right, clampCoordinate(static_cast<int64_t>(area.left) + image.dest.right)),
              std::min(area.bottom, clampCoordinate(static_cast<int64_t>(area.top) + image.dest.bottom))};
  }
  const Rect corner{scale.toDevice(image.corner.left), scale.toDevice(image.corner.top),
                    scale.toDevice(image.corner.right), scale.toDevice(image.corner.bottom)};
  drawPicture(surface, clip, picture, source, scale.toDevice(target), corner);
}

namespace {

// How much of each source pixel goes into each target pixel along one axis
// that shrinks from `from` to `to` pixels: target i covers source
// [i * from / to, (i + 1) * from / to).
struct Share {
  int source;
  double weight;
};

std::vector<std::vector<Share>> areaShares(int from, int to) {
  std::vector<std::vector<Share>> shares(static_cast<size_t>(to));
  for (int i = 0; i < to; ++i) {
    // In units of 1/to of a source pixel.
    const int64_t start = int64_t{i} * from;
    const int64_t end = int64_t{i + 1} * from;
    for (int64_t j = start / to; j * to < end && j < from; ++j) {
      // Shrinking 3 pixels to 2 counts in half pixels: target 0 covers 0..3, two halves of pixel 0
      // and one of pixel 1, giving weights 2/3 and 1/3. Each target pixel covers `from` units, so
      // its weights add up to 1.
      const int64_t covered = std::min(end, (j + 1) * to) - std::max(start, j * to);
      if (covered > 0) {
        shares[static_cast<size_t>(i)].push_back({static_cast<int>(j), static_cast<double>(covered) / from});
      }
    }
  }
  return shares;
}

}  // namespace

Picture resizedPicture(const Picture& from, int width, int height) {
  Picture to;
  to.width = std::max(width, 0);
  to.height = std::max(height, 0);
  to.opaque = from.opaque;
  to.pixels.assign(static_cast<size_t>(to.width) * static_cast<size_t>(to.height), 0);
  // An empty source still yields a picture of the requested size, with its pixels left at zero.
  if (to.pixels.empty() || from.width <= 0 || from.height <= 0) return to;
  // One growing axis is enough to interpolate both, so the averaging below only meets axes that
  // shrink or keep their size.
  if (to.width > from.width || to.height > from.height) {
    // Growing (a picture that has no larger version): interpolated.
    Surface surface{to.pixels.data(), to.width, to.height, to.width};
    // Blending onto zeroed pixels leaves the interpolated source colour itself, so the ordinary
    // drawing path serves as a resize.
    drawPicture(surface, surface.bounds(), from, {0, 0, from.width, from.height}, surface.bounds(), Rect());
    return to;
  }
  const auto columns = areaShares(from.width, to.width);
  const auto rows = areaShares(from.height, to.height);
  // Rows first: each source row's pixels averaged into the target's columns.
  std::vector<double> across(static_cast<size_t>(to.width) * 4);
  std::vector<double> sum(static_cast<size_t>(to.width) * 4);
  for (int y = 0; y < to.height; ++y) {
    // The sum collects one target row over several source rows, while `across` holds a single
    // source row and must be cleared for each. The weight of a pixel is thus its row share times
    // its column share.
    std::fill(sum.begin(), sum.end(), 0.0);
    for (const Share& row : rows[static_cast<size_t>(y)]) {
      const uint32_t* line = from.pixels.data() + static_cast<ptrdiff_t>(row.source) * from.width;
      std::fill(across.begin(), across.end(), 0.0);
      for (int x = 0; x < to.width; ++x) {
        for (const Share& column : columns[static_cast<size_t>(x)]) {
          const uint32_t p = line[column.source];
          for (int c = 0; c < 4; ++c) {
            // Channels are averaged in premultiplied form, so transparent pixels add no colour of
            // their own to their neighbours.
            across[static_cast<size_t>(x) * 4 + c] += column.weight * ((p >> (8 * c)) & 0xFF);
          }
        }
      }
      for (size_t i = 0; i < sum.size(); ++i) sum[i] += row.weight * across[i];
    }
    uint32_t* out = to.pixels.data() + static_cast<ptrdiff_t>(y) * to.width;
    for (int x = 0; x < to.width; ++x) {
      uint32_t p = 0;
      for (int c = 0; c < 4; ++c) {
        // Rounding happens once, after both axes are summed; the clamp keeps small floating-point
        // errors from leaving the byte range.
        const double v = std::clamp(sum[static_cast<size_t>(x) * 4 + c] + 0.5, 0.0, 255.0);
        p |= static_cast<uint32_t>(v) << (8 * c);
      }
      out[x] = p;
    }
  }
  return to;
}
