// Colours: an X pixel for core drawing beside the 16-bit-per-channel Render
// colour with alpha.  On TrueColor visuals the pixel is computed from the
// visual's masks without a round trip; other visuals allocate a colormap
// cell.
#include "vynint.hh"

namespace vyn {
namespace {

// The lowest set bit and the number of set bits of a channel mask.
void vyncolor_mask(unsigned long mask, int* shift, int* len) {
  *shift = 0;
  *len = 0;
  if (!mask) return;
  while (!(mask & 1)) {
    mask >>= 1;
    ++*shift;
  }
  for (; mask; mask >>= 1) *len += static_cast<int>(mask & 1);
}

unsigned long vyncolor_part(unsigned value, unsigned long mask) {
  int shift, len;
  vyncolor_mask(mask, &shift, &len);
  if (len == 0) return 0;
  const unsigned long v = len <= 16 ? value >> (16 - len) : static_cast<unsigned long>(value) << (len - 16);
  return v << shift;
}

}  // namespace

extern "C" VYN_API Bool VynColorAllocName(Display* dpy, Visual*, Colormap colormap, const char* name,
                                          VynColor* result) {
  XColor screen, exact;
  if (!XAllocNamedColor(dpy, colormap, name, &screen, &exact)) return False;
  result->pixel = screen.pixel;
  result->color.red = exact.red;
  result->color.green = exact.green;
  result->color.blue = exact.blue;
  result->color.alpha = 0xffff;
  return True;
}

extern "C" VYN_API Bool VynColorAllocValue(Display* dpy, Visual* visual, Colormap colormap, const XRenderColor* color,
                                           VynColor* result) {
  if (visual->c_class == TrueColor) {
    result->pixel = vyncolor_part(color->red, visual->red_mask) | vyncolor_part(color->green, visual->green_mask) |
                    vyncolor_part(color->blue, visual->blue_mask);
  } else {
    XColor xc{};
    xc.red = color->red;
    xc.green = color->green;
    xc.blue = color->blue;
    if (!XAllocColor(dpy, colormap, &xc)) return False;
    result->pixel = xc.pixel;
  }
  result->color = *color;
  return True;
}

extern "C" VYN_API void VynColorFree(Display* dpy, Visual* visual, Colormap colormap, VynColor* color) {
  if (visual->c_class != TrueColor) XFreeColors(dpy, colormap, &color->pixel, 1, 0);
}

}  // namespace vyn
