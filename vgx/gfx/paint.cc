// The painting operators (see paint.hh).
#include "gfx/paint.hh"

#include <memory>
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

// Anti-aliased painting: the canvas blends and the state asks for it.
bool Smoothly(const Canvas& canvas, const GState& gs) { return gs.antialias && canvas.Smooth(); }

// Paints a coverage mask through the clip: multiplied by the clip's own
// coverage when it has some, else cut to its pixels.
void PaintMask(Canvas& canvas, const GState& gs, CoverageMask mask, const SpanSet& visible) {
  if (gs.clip.cover) mask = Multiply(mask, *gs.clip.cover);
  else if (!gs.clip.whole) mask = Intersect(mask, visible);
  canvas.FillCoverage(mask, PixelOf(gs));
}

}  // namespace

Result FillPath(Canvas& canvas, const GState& gs, FillRule rule) {
  try {
    if (Smoothly(canvas, gs)) {
      SpanSet store;
      const SpanSet& visible = gs.clip.whole ? store : VisiblePart(canvas, gs.clip, &store);
      const IRect limit = gs.clip.whole ? canvas.Bounds() : visible.Bounds();
      if (limit.Empty()) return Result::kOk;
      PaintMask(canvas, gs, ScanCoverage(gs.path, rule, gs.stroke.flatness, limit), visible);
      return Result::kOk;
    }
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

Result FillMask(Canvas& canvas, const GState& gs, const CoverageMask& mask) {
  try {
    // The canvas keeps to its own bounds; a clip cuts the mask first.
    if (gs.clip.whole) {
      canvas.FillCoverage(mask, PixelOf(gs));
      return Result::kOk;
    }
    SpanSet store;
    const SpanSet& visible = VisiblePart(canvas, gs.clip, &store);
    if (!visible.Empty()) PaintMask(canvas, gs, mask, visible);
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
    if (Smoothly(canvas, gs)) {
      CoverageMask m;
      if (Result st = ScanStrokeCoverage(gs.path, gs.ctm, gs.stroke, limit, &m); st != Result::kOk) return st;
      PaintMask(canvas, gs, std::move(m), visible);
      return Result::kOk;
    }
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
    canvas.Erase(gs.target.colorinfo.GrayPixel(1));
  } catch (const std::bad_alloc&) {
  }
}

Result ClipTo(Clip& clip, const Path& path, FillRule rule, double flatness, const IRect& bounds, bool smooth) {
  try {
    if (smooth) {
      CoverageMask m;
      if (clip.whole) {
        m = ScanCoverage(path, rule, flatness, bounds);
      } else {
        const SpanSet current = ClipRegion(clip, bounds);
        if (!current.Empty()) {
          m = ScanCoverage(path, rule, flatness, current.Bounds());
          m = clip.cover ? Multiply(m, *clip.cover) : Intersect(m, current);
        }
      }
      SpanSet region = m.Area();
      clip.cover = m.HasPartial() ? std::make_shared<const CoverageMask>(std::move(m)) : nullptr;
      clip.region = std::move(region);
      clip.whole = false;
      return Result::kOk;
    }
    SpanSet region;
    if (clip.whole) {
      // The scan keeps to the bounds by itself.
      region = ScanFill(path, rule, flatness, bounds);
    } else {
      const SpanSet current = ClipRegion(clip, bounds);
      if (!current.Empty()) region = Intersect(ScanFill(path, rule, flatness, current.Bounds()), current);
    }
    // A sharp clip inside a smooth one keeps the old edges' coverage on
    // the pixels both have.
    if (clip.cover) clip.cover = std::make_shared<const CoverageMask>(Intersect(*clip.cover, region));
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
