// The painting operators (see paint.hh).
#include "gfx/paint.hh"

#include <new>

namespace vgx::gfx {

unsigned long PixelOf(const GState& gs) { return gs.target.colorinfo.Pixel(gs.device_color, gs.transfer); }

SpanSet Visible(const Canvas& canvas, const Clip& clip) { return ClipRegion(clip, canvas.Bounds()); }

namespace {

// The part of a clip path on the canvas, as Visible, but the clip's own
// region (not a copy) when it lies on the canvas, as it nearly always does.
const SpanSet& VisiblePart(const Canvas& canvas, const Clip& clip, SpanSet* store) {
  const IRect c = canvas.Bounds(), b = clip.region.Bounds();
  if (b.Empty() || (b.x0 >= c.x0 && b.x1 <= c.x1 && b.y0 >= c.y0 && b.y1 <= c.y1)) return clip.region;
  *store = Visible(canvas, clip);
  return *store;
}

}  // namespace

Result FillPath(Canvas& canvas, const GState& gs, FillRule rule) {
  try {
    // Without a clip path the canvas bounds are the whole clip, and the
    // scan converter keeps to them by itself.
    if (gs.clip.whole) {
      canvas.FillSpans(ScanFill(gs.path, rule, gs.stroke.flatness, canvas.Bounds()), PixelOf(gs));
      return Result::kOk;
    }
    SpanSet store;
    const SpanSet& visible = VisiblePart(canvas, gs.clip, &store);
    if (visible.Empty()) return Result::kOk;
    canvas.FillSpans(Intersect(ScanFill(gs.path, rule, gs.stroke.flatness, visible.Bounds()), visible), PixelOf(gs));
  } catch (const std::bad_alloc&) {
    return Result::kVMError;
  }
  return Result::kOk;
}

Result StrokePath(Canvas& canvas, const GState& gs) {
  try {
    SpanSet store;
    const SpanSet& visible = gs.clip.whole ? store : VisiblePart(canvas, gs.clip, &store);
    const IRect limit = gs.clip.whole ? canvas.Bounds() : visible.Bounds();
    if (limit.Empty()) return Result::kOk;
    SpanSet s;
    if (Result st = ScanStroke(gs.path, gs.ctm, gs.stroke, limit, &s); st != Result::kOk) return st;
    canvas.FillSpans(gs.clip.whole ? std::move(s) : Intersect(s, visible), PixelOf(gs));
  } catch (const std::bad_alloc&) {
    return Result::kVMError;
  }
  return Result::kOk;
}

void ErasePage(Canvas& canvas, const GState& gs) {
  if (canvas.Bounds().Empty()) return;
  try {
    canvas.FillSpans(SpanSet::Rect(canvas.Bounds()), gs.target.colorinfo.GrayPixel(1));
  } catch (const std::bad_alloc&) {
  }
}

Result ClipTo(Clip& clip, const Path& path, FillRule rule, double flatness, const IRect& bounds) {
  try {
    SpanSet region;
    if (clip.whole) {
      // The scan keeps to the bounds by itself.
      region = ScanFill(path, rule, flatness, bounds);
    } else {
      const SpanSet current = ClipRegion(clip, bounds);
      if (!current.Empty()) region = Intersect(ScanFill(path, rule, flatness, current.Bounds()), current);
    }
    clip.region = std::move(region);
    clip.whole = false;
  } catch (const std::bad_alloc&) {
    return Result::kVMError;
  }
  return Result::kOk;
}

SpanSet ClipRegion(const Clip& clip, const IRect& bounds) {
  if (clip.whole) return SpanSet::Rect(bounds);
  return Intersect(clip.region, bounds);
}

Path ClipPath(const Clip& clip, const IRect& bounds) { return RegionPath(ClipRegion(clip, bounds)); }

}  // namespace vgx::gfx
