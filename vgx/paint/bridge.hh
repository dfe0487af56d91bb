// bridge: what the graphics operators share — the imaging state a
// graphics state carries, the per-context font caches, the canvas painting
// goes to, operand conversions between PostScript objects and the imaging
// core's types, and running a PostScript procedure from inside an operator.
//
// The imaging core (gfx/) and the fonts (font/) know nothing of objects;
// the operator groups in paint/state_ops.cc (state, CTM, colour, page
// device), paint/path_ops.cc (paths, painting, clipping, user paths, hit
// tests), paint/pattern_ops.cc (patterns and shading), paint/image_ops.cc
// (images) and paint/font_ops.cc (fonts and text) convert their operands and
// call in.  The device comes from the interpreter's host
// (paint/device_host.hh).
#ifndef VGX_PAINT_BRIDGE_HH
#define VGX_PAINT_BRIDGE_HH

#include <map>
#include <memory>
#include <vector>

#include "font/filefont.hh"
#include "font/glyphcache.hh"
#include "gfx/gfx.hh"
#include "lang/interp.hh"

namespace vgx {

// The imaging state of one graphics state (GStateData::gfx).
struct GfxState {
  gfx::GState g;
  Obj font;                 // the current font dictionary (null: none)
  Obj space_obj;            // the colour space as the program gave it (null: DeviceGray)
  Obj pattern;              // the pattern dictionary of a Pattern colour
  Obj transfer[4];          // red, green, blue, gray procedures (null: identity)
  Obj misc[4];              // black generation, undercolour removal, screen, halftone
  bool overprint = false;
  std::vector<gfx::Clip> clip_stack;  // clipsave
};

// What a context keeps beside its graphics states: the fonts opened from
// files, glyphs, and where painting goes meanwhile.
// Font objects are made by the font allocator and go back to it.
struct FontDelete {
  template <typename T>
  void operator()(T* p) const { font::Delete(p); }
};

struct GfxContext {
  font::GlyphCache cache{4u << 20};
  std::map<std::string, std::unique_ptr<font::FileFont, FontDelete>> files;  // by the name asked for
  // Faces of Type 42 fonts, by their FID, with the font dictionary and
  // sfnts array they were opened from: an entry whose font is gone from VM
  // (or whose place another font took) is dropped when a face is opened.
  struct Type42Entry {
    Obj font, sfnts;
    std::unique_ptr<font::Face, FontDelete> face;
  };
  std::map<uint32_t, Type42Entry> type42;
  // The width a Type 3 glyph's procedure set (setcharwidth, setcachedevice).
  bool char_width_set = false;
  gfx::Point char_width;
  // Glyph procedures run for their widths or outlines only paint nothing.
  int suppress_paint = 0;
  // The composite font a string is being shown through (null: none).
  Obj root_font;
  // An image whose data ran out of written input: kept, with what
  // identifies its operands, so that the operator run again goes on.
  std::shared_ptr<void> pending_image;
  // A tiling pattern's cell being recorded: where painting goes meanwhile.
  gfx::Canvas* cell = nullptr;
  // Pages ended by showpage since the context began; the next page is
  // erased when painting on it starts (so the last page stays to be
  // looked at).
  int32_t pages = 0;
  bool erase_page = false;
  // Anti-aliased painting where the device blends (the page device's
  // AntiAlias key, and VGXSetAntialias).
  bool antialias = false;
};

// Adds the bridge's operator groups to the operator table and sets the
// hooks through which the language carries the imaging state.  Whoever
// assembles interpreters calls it once, before making the first one.
void AddPaintingOperators();

// The imaging state of the current graphics state (made on first use), its
// target kept in step with the X parameters of the language side.
GfxState& St(Interp& in);
gfx::GState& G(Interp& in);
// The bridge's record of the context (made on first use).
GfxContext& GfxOf(Interp& in);
// The page device's default matrix: its resolution (HWResolution, pixels
// per inch) and the offset of the page image (PageOffset, in points).
gfx::Matrix DefaultMatrix(Interp& in);
// The canvas painting goes to: a pattern cell being recorded, else the
// host's device (the null device when the host has none).
gfx::Canvas& CanvasOf(Interp& in);
// Test and fuzzing support: the null device (what contexts without a
// display paint on) becomes a canvas of this many pixels that keeps
// nothing (0 by 0, the default: nothing is scan converted at all).
void TestPaintWithoutDisplay(int width, int height);
// Turns an imaging core failure into the PostScript error.
void Check(gfx::Result r);
// The current path counts against local VM as saved copies of it do:
// VMerror when it takes more than the room the VM has left.
void CheckPathRoom(Interp& in);

// Operands.
gfx::Matrix MatrixOf(Interp& in, const Obj& a);  // a 6-number array
void StoreMatrix(Interp& in, const Obj& a, const gfx::Matrix& m);
Obj NewMatrix(Interp& in, const gfx::Matrix& m);
bool IsMatrix(Interp& in, const Obj& o);
double Real(Interp& in, const Obj& o);
// A real given where an integer is wanted, truncated toward zero; checked
// before the conversion, so a value beyond an integer's range (or not a
// number) is a rangecheck.
inline int RealToInt(double r) {
  if (!(r > -2147483649.0 && r < 2147483648.0)) Throw(kRangeCheck);
  return static_cast<int>(r);
}
// The value of a dictionary's key, null when it has none.
Obj DictValue(Interp& in, const Obj& d, std::string_view key);
// The user point of a device point (undefinedresult for a singular CTM).
gfx::Point ToUser(Interp& in, gfx::Point device);

// Runs proc to its end from inside an operator (the operator's own state
// stays as it was) and returns; an error inside the procedure is raised by
// the operator.  Input that has not been written cannot be waited for here.
void RunProc(Interp& in, const Obj& proc);
// A PostScript function of one number (a transfer or tint procedure).
double CallNumberProc(Interp& in, const Obj& proc, double v);

// A colour space from its PostScript form (a name or an array).
std::shared_ptr<const gfx::ColorSpace> MakeColorSpace(Interp& in, const Obj& cs, int depth = 0);

// The device colour after a colour change; keeps the operands.
void SetColor(Interp& in, std::vector<double> comps);

}  // namespace vgx

#endif  // VGX_PAINT_BRIDGE_HH
