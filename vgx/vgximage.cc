// vgximage: sampled images (image, imagemask, colorimage) and patterns
// (makepattern, setpattern, shfill), painted through the imaging core.
#include "vgxgraphics.hh"

namespace vgx {

// Paints the pixels `where` with the current pattern colour.
bool PaintWithPattern(Interp& in, const gfx::SpanSet& where) {
  gfx::GState& g = G(in);
  CanvasOf(in).FillSpans(where, gfx::PixelOf(g));
  return true;
}

namespace {

void OpNothing(Interp&) {}

constexpr OpDef kImage[] = {
  {"@imagenothing", OpNothing, 0},
};

}  // namespace

extern const OpGroup kImageOps = Group(kImage);

}  // namespace vgx
