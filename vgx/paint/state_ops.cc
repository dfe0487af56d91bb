// state_ops: the graphics state operators — the CTM, line parameters,
// colour spaces and colours, transfer functions, the printer-only settings
// and the page device — and the glue every graphics group uses: adding the
// bridge's operator groups, the imaging state hung on each graphics state,
// the canvas painting goes to, and procedures run from inside operators.
#include "paint/bridge.hh"

#include <algorithm>
#include <cmath>

#include "paint/device_host.hh"

namespace vgx {

namespace {

// ---- the state hung on GStateData --------------------------------------------------------

void* CopyState(const void* p) {
  // The copy owns its path, clip and colour values but shares the colour space through its
  // pointer. That holds as long as a space is replaced and not altered once it is in a state, as
  // the colour operators here do.
  return p ? new GfxState(*static_cast<const GfxState*>(p)) : nullptr;
}
void FreeState(void* p) { delete static_cast<GfxState*>(p); }
// An estimate of the heap behind one state: the struct, path, dash, colour and clip spans, with
// the saved clips. The shared colour space is not counted. Unlike CopyState and MarkState, this
// one needs a non-null state.
size_t StateBytes(const void* p) {
  const auto& s = *static_cast<const GfxState*>(p);
  size_t n = sizeof(GfxState) + s.g.path.Bytes() + s.g.stroke.dash.size() * sizeof(double) +
             s.g.color.size() * sizeof(double) + s.g.clip.region.spans().size() * sizeof(gfx::Span);
  for (const gfx::Clip& c : s.clip_stack) n += sizeof(gfx::Clip) + c.region.spans().size() * sizeof(gfx::Span);
  return n;
}

void DrawableChanged(Interp& in) {
  // The clip becomes the whole new drawable; CTM and path stay.
  St(in).g.clip = gfx::Clip{};
  // Saved clips are spans of the old drawable's pixels, so they mean nothing on the new one.
  St(in).clip_stack.clear();
}

bool FindFontHook(Interp& in, const Obj& key, Obj* font);

// The objects a graphics state's imaging half keeps alive.
void MarkState(const void* p, void (*visit)(void* ctx, const Obj& o), void* ctx) {
  // These objects are held from C++ memory, so the collector learns of them through this hook. An
  // Obj field added to GfxState has to be visited here too, or what it refers to can be reclaimed
  // while the state still uses it.
  if (!p) return;
  const auto& s = *static_cast<const GfxState*>(p);
  for (const Obj* o : {&s.font, &s.space_obj, &s.pattern}) visit(ctx, *o);
  for (const Obj& o : s.transfer) visit(ctx, o);
  for (const Obj& o : s.misc) visit(ctx, o);
}

// A device for hosts without a display: nothing is painted.
class NullCanvas final : public gfx::Canvas, public DeviceHost {
 public:
  gfx::IRect Bounds() const override { return bounds; }
  gfx::IRect bounds;
  void FillSpans(const gfx::SpanSet&, unsigned long) override {}
  // Reporting success lets painting operators run to their end without a display, with the same
  // stack effects as on a real one.
  gfx::Result PutPixels(const gfx::SpanSet&, const RowPixels&) override { return gfx::Result::kOk; }
  gfx::Canvas* Canvas(const gfx::Target&) override { return this; }
  void Flush() override {}
};

NullCanvas& Offscreen() {
  // One canvas serves every interpreter in the process, so bounds set through
  // TestPaintWithoutDisplay stay in force for all of them until set again.
  static NullCanvas none;
  return none;
}

}  // namespace

// Defined in paint/font_ops.cc.
bool FindFileFont(Interp& in, const Obj& key, Obj* font);
namespace {
bool FindFontHook(Interp& in, const Obj& key, Obj* font) { return FindFileFont(in, key, font); }
}  // namespace

GfxState& St(Interp& in) {
  // The state is made on first use and owned by the interpreter's graphics state through a bare
  // pointer; the copy and free hooks set in AddPaintingOperators duplicate and delete it.
  if (!in.gs.gfx) in.gs.gfx = new GfxState;
  return *static_cast<GfxState*>(in.gs.gfx);
}

// The drawable, its origin, its colour layout and the anti-aliasing switch belong to the
// interpreter, so they are copied in on each call. Code that reads the target or antialias must
// come through here; St(in).g alone may still hold the values of an earlier call.
gfx::GState& G(Interp& in) {
  gfx::GState& g = St(in).g;
  g.target.gc = in.gs.gc;
  g.target.drawable = in.gs.drawable;
  g.target.x = in.gs.x;
  g.target.y = in.gs.y;
  std::array<int64_t, 12> ci;
  std::copy(in.gs.colorinfo, in.gs.colorinfo + 12, ci.begin());
  g.target.colorinfo = gfx::ColorInfo::FromArray(ci);
  // Testing gfx_ctx first keeps a plain read of the state from creating a context, which GfxOf
  // would do.
  g.antialias = in.gfx_ctx && GfxOf(in).antialias;
  return g;
}

GfxContext& GfxOf(Interp& in) {
  if (!in.gfx_ctx) in.gfx_ctx = std::make_shared<GfxContext>();
  return *static_cast<GfxContext*>(in.gfx_ctx.get());
}

DeviceHost& NullDevice() { return Offscreen(); }

void TestPaintWithoutDisplay(int width, int height) { Offscreen().bounds = {0, 0, width, height}; }

// The order of the tests decides where painting goes: suppressed painting wins over a pattern
// cell, a cell wins over the host's device, and the null canvas takes whatever is left. Asking for
// the canvas counts as painting, because a pending page erase happens here, so do not call this
// just to look at the device.
gfx::Canvas& CanvasOf(Interp& in) {
  NullCanvas& none = Offscreen();
  if (in.gfx_ctx) {
    GfxContext& x = GfxOf(in);
    if (x.suppress_paint) return none;
    if (x.cell) return *x.cell;
  }
  DeviceHost* devices = in.host ? in.host->Devices() : nullptr;
  gfx::Canvas* c = devices ? devices->Canvas(G(in).target) : nullptr;
  if (!c) return none;
  // A page begun by showpage starts erased once something paints on it.
  if (in.gfx_ctx && GfxOf(in).erase_page) {
    // Reached only for a real device canvas: painting into a cell or suppressed painting returns
    // earlier and leaves the erase pending.
    GfxOf(in).erase_page = false;
    gfx::ErasePage(*c, G(in));
  }
  return *c;
}

// The bridge's groups, each defined in its own module.
extern const OpGroup kGraphicsOps, kPaintOps, kPatternOps, kImageOps, kFontOps;

void AddPaintingOperators() {
  for (const OpGroup* g : {&kGraphicsOps, &kPaintOps, &kPatternOps, &kImageOps, &kFontOps})
    AddOperatorGroup(*g);
  // The interpreter core reaches the imaging state through these function pointers, since it holds
  // that state as an untyped pointer.
  GfxHooks& h = Gfx();
  h.copy = CopyState;
  h.free = FreeState;
  h.size = StateBytes;
  h.drawable_changed = DrawableChanged;
  h.find_font = FindFontHook;
  h.mark = MarkState;
}

void CheckPathRoom(Interp& in) {
  const VM& vm = in.local;
  // The path lives outside the interpreter's memory but is held to the room left in local VM. The
  // comparison guards the unsigned subtraction: with a limit of 1000 and 1200 used, the room is 0
  // and not a huge wrapped number.
  const size_t room = vm.limit() > vm.used() ? vm.limit() - vm.used() : 0;
  if (St(in).g.path.Bytes() > room) Throw(kVMError);
}

// Turns a gfx result into the language error of the same meaning, so operators can wrap a library
// call in one expression. A value added to gfx::Result needs a case here, because a value without
// one falls out of the switch without an error.
void Check(gfx::Result r) {
  switch (r) {
    case gfx::Result::kOk: return;
    case gfx::Result::kNoCurrentPoint: Throw(kNoCurrentPoint);
    case gfx::Result::kUndefinedResult: Throw(kUndefinedResult);
    case gfx::Result::kRangeCheck: Throw(kRangeCheck);
    case gfx::Result::kLimitCheck: Throw(kLimitCheck);
    case gfx::Result::kTypeCheck: Throw(kTypeCheck);
    case gfx::Result::kIOError: Throw(kIOError);
    case gfx::Result::kVMError: Throw(kVMError);
  }
}

// ---- operands ----------------------------------------------------------------------------

double Real(Interp& in, const Obj& o) {
  double v = in.Num(o);
  // Refusing infinities and NaN here keeps them out of matrices, paths and the clamps below, where
  // a NaN would pass through std::clamp unchanged.
  if (!std::isfinite(v)) Throw(kUndefinedResult);
  return v;
}

// Asks without throwing, for operators that accept a matrix or something else. An array the
// program may not read counts as no matrix.
bool IsMatrix(Interp& in, const Obj& o) {
  if (!(M(o.type) & kArr) || o.len != 6 || o.access() >= kExecuteOnly) return false;
  for (uint32_t i = 0; i < 6; ++i)
    if (!(M(in.Elems(o)[i].type) & kNum)) return false;
  return true;
}

// Returns plain values, so a caller may overwrite the source array afterwards. Operators that read
// and store a matrix in one call depend on that.
gfx::Matrix MatrixOf(Interp& in, const Obj& a) {
  in.Check(a, kArr);
  in.CheckRead(a);
  if (a.len != 6) Throw(kRangeCheck);
  double v[6];
  for (int i = 0; i < 6; ++i) v[i] = Real(in, in.Elems(a)[i]);
  return {v[0], v[1], v[2], v[3], v[4], v[5]};
}

void StoreMatrix(Interp& in, const Obj& a, const gfx::Matrix& m) {
  in.Check(a, M(T::Array));
  in.CheckWrite(a);
  if (a.len != 6) Throw(kRangeCheck);
  in.Touch(a);
  const double v[6] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
  // Matrix elements become single-precision reals in the array while the CTM keeps doubles, so a
  // CTM saved with currentmatrix and put back with setmatrix may come back slightly rounded.
  for (int i = 0; i < 6; ++i) in.Elems(a)[i] = MakeReal(static_cast<float>(v[i]));
}

Obj NewMatrix(Interp& in, const gfx::Matrix& m) {
  Obj a = in.NewArray(6);
  StoreMatrix(in, a, m);
  return a;
}

Obj DictValue(Interp& in, const Obj& d, std::string_view key) {
  Obj v;
  // An absent key and a key whose value is null look the same to the caller, so an optional entry
  // can be switched off by storing null.
  if (!in.DictGet(d, in.NameObj(key), &v)) return MakeNull();
  return v;
}

gfx::Point ToUser(Interp& in, gfx::Point device) {
  // A CTM that flattens the plane, such as one scaled by 0, has no inverse, and the device point
  // then has no user coordinates.
  auto p = gfx::InverseApply(G(in).ctm, device);
  if (!p) Throw(kUndefinedResult);
  return *p;
}

namespace {
// Two numbers of a page device array; false when the value is not one.
bool NumberPair(Interp& in, const Obj& a, double out[2]) {
  if (!(M(a.type) & kArr) || a.len != 2) return false;
  // Both numbers are gathered locally and copied out at the end, so a bad second element leaves
  // out as it was. DefaultMatrix relies on this when it passes its zero offset directly.
  double v[2];
  for (uint32_t i = 0; i < 2; ++i) {
    const Obj& e = in.Elems(a)[i];
    if (!(M(e.type) & kNum) || !std::isfinite(NumVal(e))) return false;
    v[i] = NumVal(e);
  }
  out[0] = v[0];
  out[1] = v[1];
  return true;
}

}  // namespace

gfx::Matrix DefaultMatrix(Interp& in) {
  // Read without making the page device: until a program asks for one,
  // the default is 72 pixels per inch at the device origin.
  Obj d;
  double res[2] = {72, 72}, off[2] = {0, 0};
  if (in.DictGet(in.statusdict, in.NameObj("@pagedevice"), &d) && d.type == T::Dict) {
    Obj v;
    double r[2];
    // A resolution that is missing, malformed or not positive leaves 72 in place, since a zero
    // scale would make a default matrix with no inverse.
    if (in.DictGet(d, in.NameObj("HWResolution"), &v) && NumberPair(in, v, r) && r[0] > 0 &&
        r[1] > 0) {
      res[0] = r[0];
      res[1] = r[1];
    }
    if (in.DictGet(d, in.NameObj("PageOffset"), &v)) NumberPair(in, v, off);
  }
  // The page offset is scaled with the resolution. With HWResolution [144 144] and PageOffset [10
  // 20], sx and sy are 2 and the matrix is [2 0 0 2 20 40].
  const double sx = res[0] / 72, sy = res[1] / 72;
  return {sx, 0, 0, sy, off[0] * sx, off[1] * sy};
}

// ---- procedures run from operators -----------------------------------------------------------

void RunProc(Interp& in, const Obj& proc) {
  // A literal value is pushed as data, as it would be when met in a program; an executable one
  // runs to its end before this returns.
  if (!proc.exec()) {
    in.Push(proc);
    return;
  }
  in.RunNested(proc);
}

// Runs a one-number procedure and leaves the operand stack as high as it found it, on success and
// on failure. Started with three operands, the procedure sees four and must leave exactly four;
// any other height is a typecheck, after whatever lies above the third is dropped.
double CallNumberProc(Interp& in, const Obj& proc, double v) {
  size_t depth = in.n();
  in.Push(MakeReal(static_cast<float>(v)));
  try {
    RunProc(in, proc);
  } catch (...) {
    if (in.n() > depth) in.Drop(in.n() - depth);
    throw;
  }
  if (in.n() != depth + 1) {
    if (in.n() > depth) in.Drop(in.n() - depth);
    Throw(kTypeCheck);
  }
  return in.Num(in.Pop());
}

namespace {

// ---- CTM -------------------------------------------------------------------------------------

void PushReal(Interp& in, double v) { in.Push(MakeReal(static_cast<float>(v))); }

// An empty initializer is the identity, which matrix and identmatrix both rely on.
void OpMatrix(Interp& in) { in.Push(NewMatrix(in, {})); }
void OpIdentMatrix(Interp& in) {
  StoreMatrix(in, in.top(), {});
}
void OpCurrentMatrix(Interp& in) { StoreMatrix(in, in.top(), G(in).ctm); }
void OpDefaultMatrix(Interp& in) { StoreMatrix(in, in.top(), DefaultMatrix(in)); }
void OpSetMatrix(Interp& in) {
  G(in).ctm = MatrixOf(in, in.top());
  in.Drop(1);
}
void OpInitMatrix(Interp& in) { G(in).ctm = DefaultMatrix(in); }

// translate, scale, rotate: with a matrix on top they fill it in instead.
template <gfx::Matrix (*Make)(Interp&, size_t), int N>
void Transform(Interp& in) {
  // The array counts as a matrix operand only when N operands lie below it. In that form the CTM
  // is left alone and the filled matrix is given back; Make is passed 1 so that it looks for its
  // numbers one place deeper.
  if (in.n() > N && (M(in.top().type) & kArr)) {
    in.Need(N + 1);
    gfx::Matrix m = Make(in, 1);
    StoreMatrix(in, in.top(), m);
    Obj a = in.top();
    in.Drop(N + 1);
    in.Push(a);
    return;
  }
  gfx::Matrix m = Make(in, 0);
  // The new step applies before the old CTM, so it works in current user units. Under a CTM that
  // doubles, 10 0 translate moves the origin by 20 device units.
  G(in).ctm = gfx::Concat(m, G(in).ctm);
  in.Drop(N);
}
gfx::Matrix MakeTranslate(Interp& in, size_t at) {
  return gfx::Matrix::Translate(Real(in, in.top(at + 1)), Real(in, in.top(at)));
}
gfx::Matrix MakeScale(Interp& in, size_t at) {
  return gfx::Matrix::Scale(Real(in, in.top(at + 1)), Real(in, in.top(at)));
}
gfx::Matrix MakeRotate(Interp& in, size_t at) { return gfx::Matrix::Rotate(Real(in, in.top(at))); }

void OpConcat(Interp& in) {
  G(in).ctm = gfx::Concat(MatrixOf(in, in.top()), G(in).ctm);
  in.Drop(1);
}
void OpConcatMatrix(Interp& in) {
  // Both sources are copied out before the third operand is written, so a program may pass the
  // same array as source and result.
  gfx::Matrix a = MatrixOf(in, in.top(2)), b = MatrixOf(in, in.top(1));
  StoreMatrix(in, in.top(), gfx::Concat(a, b));
  Obj r = in.top();
  in.Drop(3);
  in.Push(r);
}
void OpInvertMatrix(Interp& in) {
  auto inv = MatrixOf(in, in.top(1)).Inverse();
  // Tested before the store, so a matrix without an inverse leaves the result array untouched.
  if (!inv) Throw(kUndefinedResult);
  StoreMatrix(in, in.top(), *inv);
  Obj r = in.top();
  in.Drop(2);
  in.Push(r);
}

// transform and friends: x y [matrix] op.
template <int Kind>
void PointTransform(Interp& in) {
  // Kind picks the mapping: 0 point, 1 distance, 2 inverse point, 3 inverse distance; a distance
  // ignores the translation. With [2 0 0 2 10 0], the pair 3 4 gives 16 8 as a point and 6 8 as a
  // distance, and 16 8 goes back to 3 4 through the inverse.
  gfx::Matrix m = G(in).ctm;
  size_t k = 0;
  if (M(in.top().type) & kArr) {
    in.Need(3);
    m = MatrixOf(in, in.top());
    k = 1;
  }
  // With a matrix on top, k is 1 and the coordinates are read one place down; y is the upper of
  // the two.
  gfx::Point p{Real(in, in.top(k + 1)), Real(in, in.top(k))};
  std::optional<gfx::Point> r;
  switch (Kind) {
    case 0: r = m.Apply(p); break;
    case 1: r = m.ApplyDelta(p); break;
    case 2: r = gfx::InverseApply(m, p); break;
    default: r = gfx::InverseApplyDelta(m, p); break;
  }
  if (!r) Throw(kUndefinedResult);
  in.Drop(k + 2);
  PushReal(in, r->x);
  PushReal(in, r->y);
}

// ---- line parameters --------------------------------------------------------------------------

void OpSetLineWidth(Interp& in) {
  // A negative width counts by its size: -2 is stored, and reported back, as 2.
  G(in).stroke.width = std::fabs(Real(in, in.top()));
  in.Drop(1);
}
void OpCurrentLineWidth(Interp& in) { PushReal(in, G(in).stroke.width); }
void OpSetLineCap(Interp& in) {
  int32_t v = in.Int(in.top());
  // The range test comes before the cast, so the enum holds one of its three styles and nothing
  // else.
  if (v < 0 || v > 2) Throw(kRangeCheck);
  G(in).stroke.cap = static_cast<gfx::LineCap>(v);
  in.Drop(1);
}
void OpCurrentLineCap(Interp& in) { in.Push(MakeInt(static_cast<int>(G(in).stroke.cap))); }
void OpSetLineJoin(Interp& in) {
  int32_t v = in.Int(in.top());
  if (v < 0 || v > 2) Throw(kRangeCheck);
  G(in).stroke.join = static_cast<gfx::LineJoin>(v);
  in.Drop(1);
}
void OpCurrentLineJoin(Interp& in) { in.Push(MakeInt(static_cast<int>(G(in).stroke.join))); }
void OpSetMiterLimit(Interp& in) {
  double v = Real(in, in.top());
  if (v < 1) Throw(kRangeCheck);
  G(in).stroke.miter_limit = v;
  in.Drop(1);
}
void OpCurrentMiterLimit(Interp& in) { PushReal(in, G(in).stroke.miter_limit); }
void OpSetDash(Interp& in) {
  Obj a = in.top(1);
  in.Check(a, kArr);
  in.CheckRead(a);
  double off = Real(in, in.top());
  std::vector<double> dash;
  for (uint32_t i = 0; i < a.len; ++i) dash.push_back(Real(in, in.Elems(a)[i]));
  // An empty array means a solid line and skips the check. The pattern is built and checked in a
  // local vector, so a refused dash leaves the old one in force.
  if (!dash.empty()) Check(gfx::CheckDash(dash));
  G(in).stroke.dash = std::move(dash);
  G(in).stroke.dash_offset = off;
  in.Drop(2);
}
void OpCurrentDash(Interp& in) {
  const auto& d = G(in).stroke.dash;
  Obj a = in.NewArray(static_cast<uint32_t>(d.size()));
  for (size_t i = 0; i < d.size(); ++i) in.Elems(a)[i] = MakeReal(static_cast<float>(d[i]));
  in.Push(a);
  PushReal(in, G(in).stroke.dash_offset);
}
void OpSetFlat(Interp& in) {
  // Out-of-range values are pulled in, not refused: 0 setflat stores 0.2, which currentflat then
  // reports.
  G(in).stroke.flatness = std::clamp(Real(in, in.top()), 0.2, 100.0);
  in.Drop(1);
}
void OpCurrentFlat(Interp& in) { PushReal(in, G(in).stroke.flatness); }
void OpSetStrokeAdjust(Interp& in) {
  G(in).stroke_adjust = in.Boolean(in.top());
  in.Drop(1);
}
void OpCurrentStrokeAdjust(Interp& in) { in.Push(MakeBool(G(in).stroke_adjust)); }
void OpSetSmoothness(Interp& in) {
  G(in).smoothness = std::clamp(Real(in, in.top()), 0.0, 1.0);
  in.Drop(1);
}
void OpCurrentSmoothness(Interp& in) { PushReal(in, G(in).smoothness); }

// ---- colour -------------------------------------------------------------------------------------

double Unit(Interp& in, const Obj& o) { return std::clamp(Real(in, o), 0.0, 1.0); }

}  // namespace

// Expects the colour space to be set already and converts comps in it. The device colour is worked
// out in a copy, so a failed conversion leaves the old colour in place. A space marked none may
// fail to convert and still has its components recorded; a pattern space is not converted here.
void SetColor(Interp& in, std::vector<double> comps) {
  gfx::GState& g = G(in);
  gfx::DeviceColor dc = g.device_color;
  if (g.space->family != gfx::SpaceFamily::kPattern &&
      !gfx::ToDevice(*g.space, comps.data(), static_cast<int>(comps.size()), &dc)) {
    if (!g.space->none) Throw(kUndefinedResult);
  }
  g.color = std::move(comps);
  g.device_color = dc;
}

namespace {

void SetDeviceSpace(Interp& in, gfx::SpaceFamily f) {
  GfxState& s = St(in);
  // The present space is kept when it is already the plain device space, which spares building one
  // for each setgray.
  if (s.g.space->family != f || s.g.space->base) s.g.space = gfx::ColorSpace::Device(f);
  // A null space_obj tells currentcolorspace to name the space from its family, and a null pattern
  // makes PaintWithPattern decline, so fills go back to the plain colour.
  s.space_obj = MakeNull();
  s.pattern = MakeNull();
}

void OpSetGray(Interp& in) {
  // Operands are read before the state is touched, here and in the other device colour operators,
  // so a bad operand leaves space and colour unchanged.
  double g = Unit(in, in.top());
  SetDeviceSpace(in, gfx::SpaceFamily::kGray);
  SetColor(in, {g});
  in.Drop(1);
}
void OpSetRGBColor(Interp& in) {
  double r = Unit(in, in.top(2)), g = Unit(in, in.top(1)), b = Unit(in, in.top());
  SetDeviceSpace(in, gfx::SpaceFamily::kRGB);
  SetColor(in, {r, g, b});
  in.Drop(3);
}
void OpSetHSBColor(Interp& in) {
  // The colour is kept as RGB, so currentcolorspace answers DeviceRGB afterwards and currentcolor
  // gives red, green and blue, not the hue.
  gfx::RGB c = gfx::HSBToRGB(Unit(in, in.top(2)), Unit(in, in.top(1)), Unit(in, in.top()));
  SetDeviceSpace(in, gfx::SpaceFamily::kRGB);
  SetColor(in, {c.r, c.g, c.b});
  in.Drop(3);
}
void OpSetCMYKColor(Interp& in) {
  double c = Unit(in, in.top(3)), m = Unit(in, in.top(2)), y = Unit(in, in.top(1));
  double k = Unit(in, in.top());
  SetDeviceSpace(in, gfx::SpaceFamily::kCMYK);
  SetColor(in, {c, m, y, k});
  in.Drop(4);
}
// The current-colour readers convert from the device colour, so they answer in whatever space the
// colour was set.
void OpCurrentGray(Interp& in) { PushReal(in, gfx::ToGray(G(in).device_color)); }
void OpCurrentRGBColor(Interp& in) {
  gfx::RGB c = gfx::ToRGB(G(in).device_color);
  PushReal(in, c.r);
  PushReal(in, c.g);
  PushReal(in, c.b);
}
void OpCurrentHSBColor(Interp& in) {
  double h, s, b;
  gfx::RGBToHSB(gfx::ToRGB(G(in).device_color), &h, &s, &b);
  PushReal(in, h);
  PushReal(in, s);
  PushReal(in, b);
}
void OpCurrentCMYKColor(Interp& in) {
  gfx::DeviceColor c = gfx::ToCMYK(G(in).device_color);
  for (int i = 0; i < 4; ++i) PushReal(in, c.c[static_cast<size_t>(i)]);
}

std::string_view NameOf(Interp& in, const Obj& o) {
  if (o.type == T::Name) return NameText(o.v.u);
  if (o.type == T::String) return in.SV(o);
  return {};
}

// A procedure as a colour-space callable: inputs pushed, outputs popped.
gfx::ColorSpace::Proc ProcCallable(Interp& in, const Obj& proc) {
  Interp* ip = &in;
  // The callable holds the procedure as a plain object that MarkState does not see. What keeps the
  // procedure alive is the colour space array in space_obj, so the two have to be set together.
  // The interpreter must outlive the callable, which holds just a pointer to it.
  return [ip, proc](const double* x, int nin, double* out, int nout) {
    Interp& in = *ip;
    size_t depth = in.n();
    try {
      for (int i = 0; i < nin; ++i) in.Push(MakeReal(static_cast<float>(x[i])));
      RunProc(in, proc);
      // The procedure must use up its nin inputs and leave nout results. With two operands below
      // and nout 3, the height has to be 5.
      if (in.n() != depth + static_cast<size_t>(nout)) {
        if (in.n() > depth) in.Drop(in.n() - depth);
        return false;
      }
      // The last component is on top, so the results are filled from the end: out[2], then out[1],
      // then out[0].
      for (int i = nout; i-- > 0;) {
        Obj o = in.Pop();
        if (!(M(o.type) & kNum)) {
          in.Drop(in.n() - depth);
          return false;
        }
        out[i] = NumVal(o);
      }
      return true;
    } catch (const Error&) {
      // A language error inside the procedure becomes a plain false with the stack cut back, and
      // SetColor then reports it as undefinedresult.
      if (in.n() > depth) in.Drop(in.n() - depth);
      return false;
    }
  };
}

}  // namespace

std::shared_ptr<const gfx::ColorSpace> MakeColorSpace(Interp& in, const Obj& cs, int depth) {
  using F = gfx::SpaceFamily;
  // Depth starts at 0 and counts bases within bases: five levels pass and a sixth is a limitcheck,
  // which also stops an array that contains itself.
  if (depth > 4) Throw(kLimitCheck);
  Obj fam = cs;
  const Obj* e = nullptr;
  uint32_t n = 1;
  if (M(cs.type) & kArr) {
    in.CheckRead(cs);
    if (cs.len == 0) Throw(kRangeCheck);
    e = in.Elems(cs);
    fam = e[0];
    n = cs.len;
  }
  if (fam.type != T::Name) Throw(kTypeCheck);
  std::string_view f = NameText(fam.v.u);
  // Calibrated spaces are treated as the device space with the same number of components; their
  // calibration entries are not read.
  if (f == "DeviceGray" || f == "CIEBasedA" || f == "CalGray") return gfx::ColorSpace::Device(F::kGray);
  if (f == "DeviceRGB" || f == "CIEBasedABC" || f == "CIEBasedDEF" || f == "CalRGB" || f == "Lab")
    return gfx::ColorSpace::Device(F::kRGB);
  if (f == "DeviceCMYK" || f == "CIEBasedDEFG") return gfx::ColorSpace::Device(F::kCMYK);
  auto s = std::make_shared<gfx::ColorSpace>();
  if (f == "Pattern") {
    s->family = F::kPattern;
    if (n > 1) s->base = MakeColorSpace(in, e[1], depth + 1);
    return s;
  }
  if (f == "ICCBased" && n >= 2 && e[1].type == T::Dict) {
    Obj nv;
    // The component count N picks the device space: 1 is gray, 4 is CMYK, and another value or a
    // missing N is taken as RGB. The profile itself is not used.
    if (in.DictGet(e[1], in.NameObj("N"), &nv) && nv.type == T::Integer)
      return gfx::ColorSpace::Device(nv.v.i == 1 ? F::kGray : nv.v.i == 4 ? F::kCMYK : F::kRGB);
    return gfx::ColorSpace::Device(F::kRGB);
  }
  if (f == "Indexed") {
    if (n != 4) Throw(kRangeCheck);
    s->family = F::kIndexed;
    s->base = MakeColorSpace(in, e[1], depth + 1);
    s->hival = in.Int(e[2]);
    if (s->hival < 0 || s->hival > 4095) Throw(kRangeCheck);
    const Obj& lk = e[3];
    if (lk.type == T::String) {
      // The table needs a full base colour for each index from 0 to hival. With hival 255 over an
      // RGB base that is 256 times 3, or 768 bytes; a shorter string is a rangecheck, and extra
      // bytes are left out.
      size_t need = static_cast<size_t>(s->hival + 1) * static_cast<size_t>(s->base->Components());
      if (lk.len < need) Throw(kRangeCheck);
      s->lookup.assign(in.Bytes(lk), in.Bytes(lk) + need);
    } else if ((M(lk.type) & kProc) && lk.exec()) {
      s->proc = ProcCallable(in, lk);
    } else {
      Throw(kTypeCheck);
    }
    return s;
  }
  if (f == "Separation" || f == "DeviceN") {
    // DeviceN may carry a fifth element, its attributes, which is accepted and not read.
    if (n != 4 && !(f == "DeviceN" && n == 5)) Throw(kRangeCheck);
    s->family = f == "Separation" ? F::kSeparation : F::kDeviceN;
    if (s->family == F::kDeviceN) {
      in.Check(e[1], kArr);
      // Of the colorant names just their number is kept, as that is how many inputs the tint
      // procedure takes.
      s->ncolorants = static_cast<int>(e[1].len);
      if (s->ncolorants < 1 || s->ncolorants > 32) Throw(kRangeCheck);
    } else {
      s->none = NameOf(in, e[1]) == "None";
    }
    s->base = MakeColorSpace(in, e[2], depth + 1);
    in.Check(e[3], kProc);
    s->proc = ProcCallable(in, e[3]);
    return s;
  }
  Throw(kUndefined);
}

namespace {

void OpSetColorSpace(Interp& in) {
  Obj cs = in.top();
  // Built before the state changes, so a refused space leaves the current one in force.
  auto s = MakeColorSpace(in, cs);
  GfxState& st = St(in);
  G(in).space = s;
  // Keeps the program's own array, both to give back from currentcolorspace and to keep the lookup
  // or tint procedures inside it alive.
  st.space_obj = cs;
  st.pattern = MakeNull();
  in.Drop(1);
  SetColor(in, s->InitialColor());
}

void OpCurrentColorSpace(Interp& in) {
  GfxState& st = St(in);
  // An array the program gave comes back as it was given, so parameters such as a lookup table
  // survive. Otherwise a one-element array is made from the stored name or, after operators such
  // as setgray, from the device family.
  if (M(st.space_obj.type) & kArr) {
    in.Push(st.space_obj);
    return;
  }
  static constexpr const char* kNames[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK"};
  auto fam = static_cast<size_t>(st.g.space->family);
  Obj a = in.NewArray(1);
  in.Elems(a)[0] = in.NameObj(st.space_obj.type == T::Name ? NameText(st.space_obj.v.u)
                                                           : kNames[std::min<size_t>(fam, 2)]);
  in.Push(a);
}

void OpSetColor(Interp& in) {
  GfxState& st = St(in);
  if (st.g.space->family == gfx::SpaceFamily::kPattern) {
    // pattern dict, with the base space's components below it for an
    // uncoloured pattern.
    Obj pat = in.top();
    in.Check(pat, M(T::Dict) | M(T::Null));
    // Over an RGB base k is 3 and the stack holds r g b pattern, so the components are read at
    // positions 3, 2 and 1 under the pattern on top. Without a base the pattern stands alone.
    int k = st.g.space->base ? st.g.space->base->Components() : 0;
    in.Need(static_cast<size_t>(k) + 1);
    std::vector<double> comps;
    for (int i = k; i >= 1; --i) comps.push_back(Unit(in, in.top(static_cast<size_t>(i))));
    st.pattern = pat;
    st.g.color = comps;
    // This device colour is what PaintWithPattern stamps an uncoloured cell with.
    if (st.g.space->base && k > 0)
      gfx::ToDevice(*st.g.space->base, comps.data(), k, &st.g.device_color);
    in.Drop(static_cast<size_t>(k) + 1);
    return;
  }
  int k = st.g.space->Components();
  in.Need(static_cast<size_t>(k));
  std::vector<double> comps;
  // Read without clamping, unlike the device operators, because an Indexed space takes whole
  // numbers well above 1.
  for (int i = k - 1; i >= 0; --i) comps.push_back(Real(in, in.top(static_cast<size_t>(i))));
  SetColor(in, std::move(comps));
  in.Drop(static_cast<size_t>(k));
}

void OpCurrentColor(Interp& in) {
  GfxState& st = St(in);
  for (double v : st.g.color) PushReal(in, v);
  // The pattern goes on top of its components, the order in which setcolor takes them back.
  if (st.g.space->family == gfx::SpaceFamily::kPattern) in.Push(st.pattern);
}

// ---- transfer ------------------------------------------------------------------------------

gfx::Transfer TransferOf(Interp& in, const Obj& proc) {
  in.Check(proc, kProc);
  // An empty procedure gives the default transfer without any sampling. Another is run now at the
  // sample points, so what it reads from the program's state is fixed at this moment and painting
  // does not call it again.
  if (proc.len == 0) return {};
  return gfx::Transfer::Sampled([&](double v) { return CallNumberProc(in, proc, v); });
}

void OpSetTransfer(Interp& in) {
  Obj p = in.top();
  gfx::Transfer t = TransferOf(in, p);
  GfxState& st = St(in);
  st.g.transfer = {t, t, t, t};
  // One procedure fills all four slots, so currenttransfer and currentcolortransfer agree after
  // settransfer.
  for (Obj& o : st.transfer) o = p;
  in.Drop(1);
}

void OpSetColorTransfer(Interp& in) {
  gfx::Transfer t[4];
  // All four are sampled before anything is stored, so an error in one changes none.
  // CallNumberProc leaves the stack as it found it, which keeps these positions valid from one
  // pass to the next.
  for (int i = 0; i < 4; ++i) t[i] = TransferOf(in, in.top(static_cast<size_t>(3 - i)));
  GfxState& st = St(in);
  st.g.transfer = {t[0], t[1], t[2], t[3]};
  for (int i = 0; i < 4; ++i) st.transfer[i] = in.top(static_cast<size_t>(3 - i));
  in.Drop(4);
}

Obj EmptyProc(Interp& in) {
  Obj p = in.NewArray(0);
  p.setExec(true);
  return p;
}

Obj OrEmpty(Interp& in, const Obj& o) { return o.type == T::Null ? EmptyProc(in) : o; }

// Slot 3 holds the last operand of setcolortransfer, the gray one, and currenttransfer answers
// with it.
void OpCurrentTransfer(Interp& in) { in.Push(OrEmpty(in, St(in).transfer[3])); }
void OpCurrentColorTransfer(Interp& in) {
  for (int i = 0; i < 4; ++i) in.Push(OrEmpty(in, St(in).transfer[i]));
}

// ---- printer-only settings: kept and given back, nothing painted differently ------------------

template <int Slot>
void OpSetMiscProc(Interp& in) {
  // Slots 0 and 1 of misc are black generation and undercolour removal; 2 is the screen and 3 the
  // halftone.
  in.Check(in.top(), kProc | M(T::Dict));
  St(in).misc[Slot] = in.top();
  in.Drop(1);
}
template <int Slot>
void OpCurrentMiscProc(Interp& in) { in.Push(OrEmpty(in, St(in).misc[Slot])); }

void OpSetScreen(Interp& in) {
  // Frequency and angle are checked as numbers but not kept, so currentscreen answers 60 and 45
  // whatever was set.
  Real(in, in.top(2));
  Real(in, in.top(1));
  in.Check(in.top(), kProc | M(T::Dict));
  St(in).misc[2] = in.top();
  in.Drop(3);
}
void OpCurrentScreen(Interp& in) {
  PushReal(in, 60);
  PushReal(in, 45);
  in.Push(OrEmpty(in, St(in).misc[2]));
}
void OpSetColorScreen(Interp& in) {
  // The operands are four groups of frequency, angle and procedure, which puts the procedures at
  // positions 0, 3, 6 and 9. The topmost one is kept and shared with setscreen.
  for (size_t i = 0; i < 12; i += 3) in.Check(in.top(i), kProc | M(T::Dict));
  St(in).misc[2] = in.top();
  in.Drop(12);
}
void OpCurrentColorScreen(Interp& in) {
  for (int i = 0; i < 4; ++i) OpCurrentScreen(in);
}
void OpSetHalftone(Interp& in) {
  in.Check(in.top(), M(T::Dict));
  St(in).misc[3] = in.top();
  in.Drop(1);
}
void OpCurrentHalftone(Interp& in) {
  Obj h = St(in).misc[3];
  // The default halftone is made anew on each call and not stored, so a program that changes it
  // does not affect later answers.
  if (h.type != T::Dict) {
    h = in.NewDict(4);
    in.DefName(h, "HalftoneType", MakeInt(1));
    in.DefName(h, "Frequency", MakeReal(60));
    in.DefName(h, "Angle", MakeReal(45));
    in.DefName(h, "SpotFunction", EmptyProc(in));
  }
  in.Push(h);
}
void OpSetOverprint(Interp& in) {
  St(in).overprint = in.Boolean(in.top());
  in.Drop(1);
}
void OpCurrentOverprint(Interp& in) { in.Push(MakeBool(St(in).overprint)); }

// ---- the page device ----------------------------------------------------------------------------

// A procedure of operators and integers (the page device's defaults).
Obj OpsProc(Interp& in, std::initializer_list<std::string_view> words) {
  Obj p = in.NewArray(static_cast<uint32_t>(words.size()));
  uint32_t i = 0;
  for (std::string_view w : words)
    in.Elems(p)[i++] = w[0] >= '0' && w[0] <= '9' ? MakeInt(w[0] - '0') : OperatorNamed(w);
  p.setExec(true);
  return p;
}

// The page device's keys live in one dictionary per context that
// setpagedevice merges into; the drawable is left as it is.
Obj PageDevice(Interp& in) {
  Obj d;
  if (in.DictGet(in.statusdict, in.NameObj("@pagedevice"), &d) && d.type == T::Dict) return d;
  bool g = in.alloc_global;
  // The dictionary and its values go in local memory whatever allocation mode the program has
  // chosen; the mode is put back before the dictionary is stored.
  in.alloc_global = false;
  d = in.NewDict(16);
  Obj size = in.NewArray(2);
  in.Elems(size)[0] = MakeInt(612);
  in.Elems(size)[1] = MakeInt(792);
  Obj res = in.NewArray(2);
  in.Elems(res)[0] = MakeInt(72);
  in.Elems(res)[1] = MakeInt(72);
  Obj offset = in.NewArray(2);
  in.Elems(offset)[0] = MakeInt(0);
  in.Elems(offset)[1] = MakeInt(0);
  in.DefName(d, "PageSize", size);
  in.DefName(d, "HWResolution", res);
  in.DefName(d, "PageOffset", offset);
  in.DefName(d, "NumCopies", MakeNull());
  in.DefName(d, "Orientation", MakeInt(0));
  in.DefName(d, "Duplex", MakeBool(false));
  in.DefName(d, "ImagingBBox", MakeNull());
  in.DefName(d, "Policies", in.NewDict(1));
  in.DefName(d, "ProcessColorModel", in.NameObj("DeviceRGB"));
  // As the language defines them: a page is transmitted at showpage and
  // copypage, not when the device goes.
  in.DefName(d, "BeginPage", OpsProc(in, {"pop"}));
  // EndPage finds the page count and the reason on the stack. exch pop drops the count, and 2 ne
  // gives true for reasons 0 and 1, so both showpage and copypage transmit.
  in.DefName(d, "EndPage", OpsProc(in, {"exch", "pop", "2", "ne"}));
  in.DefName(d, "InputAttributes", in.NewDict(1));
  in.DefName(d, "OutputAttributes", in.NewDict(1));
  in.alloc_global = g;
  in.DictPutRaw(in.statusdict, in.NameObj("@pagedevice"), d);
  return d;
}

// Runs before the merge, so a bad resolution, offset or AntiAlias changes nothing. An HWResolution
// of [72] is a typecheck and [0 72] a rangecheck; absent and null entries pass.
void CheckPageDeviceRequest(Interp& in, const Obj& req) {
  double v[2];
  Obj res = DictValue(in, req, "HWResolution");
  if (res.type != T::Null) {
    if (!NumberPair(in, res, v)) Throw(kTypeCheck);
    if (!(v[0] > 0 && v[1] > 0 && v[0] <= 1e5 && v[1] <= 1e5)) Throw(kRangeCheck);
  }
  Obj off = DictValue(in, req, "PageOffset");
  if (off.type != T::Null && !NumberPair(in, off, v)) Throw(kTypeCheck);
  Obj aa = DictValue(in, req, "AntiAlias");
  if (aa.type != T::Null && aa.type != T::Boolean) Throw(kTypeCheck);
}

void OpInitGraphics(Interp& in);

// A new resolution or page offset makes the default matrix that
// initgraphics, initmatrix and showpage go back to; the current state is
// left as it is (the drawable is not a new device: a file imaged inside
// another's transformation keeps it), and nothing is erased.
void OpSetPageDevice(Interp& in) {
  Obj req = in.top();
  in.Check(req, M(T::Dict));
  in.CheckRead(req);
  CheckPageDeviceRequest(in, req);
  Obj d = PageDevice(in);
  DictBody& b = in.DictB(req);
  // Keys in the request replace the device's and the rest stay, so a request with just NumCopies
  // keeps the PageSize.
  for (const auto& slot : b.slots)
    if (slot.key.type != T::Null) {
      in.CheckStore(d, slot.val);
      in.DictPutRaw(d, slot.key, slot.val);
    }
  // AntiAlias switches the context's anti-aliasing (which currentpagedevice
  // reports, however it was last set).
  const Obj aa = DictValue(in, req, "AntiAlias");
  if (aa.type == T::Boolean) GfxOf(in).antialias = aa.v.i != 0;
  in.Drop(1);
}

void OpCurrentPageDevice(Interp& in) {
  Obj d = PageDevice(in);
  // A program gets a copy, so adding or replacing keys in it leaves the device alone; arrays
  // inside are still shared. AntiAlias is written after the loop so that the live switch replaces
  // an entry merged in by setpagedevice.
  Obj copy = in.NewDict(in.DictB(d).count + 2);
  for (const auto& slot : in.DictB(d).slots)
    if (slot.key.type != T::Null) in.DictPutRaw(copy, slot.key, slot.val);
  in.DefName(copy, "AntiAlias", MakeBool(GfxOf(in).antialias));
  in.Push(copy);
}

// The device's page ends: what was painted goes out to it.  The host
// learns of the page through the page device's EndPage procedure (a tool
// freezes the context there with clientsync and takes the picture).
void PageEnds(Interp& in) {
  if (DeviceHost* devices = in.host ? in.host->Devices() : nullptr) devices->Flush();
}

// Runs a page device procedure with its operands already pushed; false
// when the value is neither a procedure nor an operator (the caller then
// does what the default one does).
bool RunPageProc(Interp& in, const Obj& proc) {
  // An operator runs at once, but a procedure is just put on the execution stack and runs after
  // the calling operator returns. Whatever must follow the procedure therefore has to be on that
  // stack before this call.
  if (!proc.exec() || !(M(proc.type) & (kProc | M(T::Operator)))) return false;
  if (proc.type == T::Operator) in.Execute(proc);
  else in.EPush(proc);
  return true;
}

// showpage and copypage: EndPage with the count of pages shown and the
// reason (0 showpage, 1 copypage), then @pageend on its answer.
void EndPage(Interp& in, int reason) {
  // Room is checked before the first push, so an overflow leaves no reason or continuation
  // stranded on the execution stack.
  if (in.es.size() + 4 > in.limits.estack) Throw(kExecStackOverflow);
  Obj d = PageDevice(in);
  Obj proc = DictValue(in, d, "EndPage");
  in.Push(MakeInt(GfxOf(in).pages));
  in.Push(MakeInt(reason));
  static const Obj cont = Cont(OperatorNamed("@pageend"), 1, 0);
  // The reason goes under the continuation, and ContPageEnd finds it on top once the continuation
  // itself has been taken off.
  in.es.push_back(MakeInt(reason));
  in.es.push_back(cont);
  // With no procedure to run, the two operands are replaced by true, the answer the default
  // EndPage gives for both reasons.
  if (!RunPageProc(in, proc)) {
    in.Drop(2);
    in.Push(MakeBool(true));
  }
}

// After EndPage: true transmits the page.  showpage then starts a new page,
// erased once painting on it begins, in a fresh graphics state (the font
// stays, as initgraphics leaves it), and runs BeginPage with the new count.
void ContPageEnd(Interp& in) {
  const int32_t reason = in.es.back().v.i;
  in.es.pop_back();
  if (in.n() == 0 || in.top().type != T::Boolean) {
    // EndPage's answer is showpage's (or copypage's) to check.
    in.err_command = OperatorNamed(reason == 0 ? "showpage" : "copypage");
    Throw(in.n() == 0 ? kStackUnderflow : kTypeCheck);
  }
  const bool transmit = in.top().v.i != 0;
  in.Drop(1);
  if (transmit) PageEnds(in);
  GfxContext& x = GfxOf(in);
  // A false answer skips the transmission, yet showpage still moves on to a new page. copypage
  // keeps the graphics state, the count and the painted page.
  if (reason == 0) {
    // The count stops at the largest integer instead of overflowing. The first showpage hands
    // EndPage 0 and BeginPage 1.
    if (x.pages < INT32_MAX) ++x.pages;
    OpInitGraphics(in);
    // Just a mark: CanvasOf does the erasing when something next paints, so the finished page
    // stays visible until then.
    x.erase_page = true;
  }
  in.Push(MakeInt(x.pages));
  // BeginPage is given the count after copypage as well; if there is nothing to run, the count is
  // taken off again.
  if (!RunPageProc(in, DictValue(in, PageDevice(in), "BeginPage"))) in.Drop(1);
}

void OpShowPage(Interp& in) { EndPage(in, 0); }
void OpCopyPage(Interp& in) { EndPage(in, 1); }

void OpInitGraphics(Interp& in) {
  GfxState& st = St(in);
  gfx::GState fresh;
  // The target is carried over because the drawable is not part of what is reset. Path, clip,
  // colour, line settings and transfer go back to their defaults, while the font, the misc
  // settings and overprint lie outside g and stay.
  fresh.target = G(in).target;
  fresh.ctm = DefaultMatrix(in);
  st.g = fresh;
  st.space_obj = MakeNull();
  st.pattern = MakeNull();
  for (Obj& o : st.transfer) o = MakeNull();
  st.clip_stack.clear();
}

// The number in each row is how many operands the handler counts on. setcolor has 0 because its
// count depends on the colour space, so it calls Need itself; translate and transform do the same
// for their optional matrix.
constexpr OpDef kGraphics[] = {
  {"@pageend", ContPageEnd, 0},
  {"initgraphics", OpInitGraphics, 0},
  {"matrix", OpMatrix, 0}, {"identmatrix", OpIdentMatrix, 1},
  {"currentmatrix", OpCurrentMatrix, 1}, {"defaultmatrix", OpDefaultMatrix, 1},
  {"setmatrix", OpSetMatrix, 1}, {"initmatrix", OpInitMatrix, 0},
  {"translate", Transform<MakeTranslate, 2>, 2}, {"scale", Transform<MakeScale, 2>, 2},
  {"rotate", Transform<MakeRotate, 1>, 1}, {"concat", OpConcat, 1},
  {"concatmatrix", OpConcatMatrix, 3}, {"invertmatrix", OpInvertMatrix, 2},
  {"transform", PointTransform<0>, 2}, {"dtransform", PointTransform<1>, 2},
  {"itransform", PointTransform<2>, 2}, {"idtransform", PointTransform<3>, 2},
  {"setlinewidth", OpSetLineWidth, 1}, {"currentlinewidth", OpCurrentLineWidth, 0},
  {"setlinecap", OpSetLineCap, 1}, {"currentlinecap", OpCurrentLineCap, 0},
  {"setlinejoin", OpSetLineJoin, 1}, {"currentlinejoin", OpCurrentLineJoin, 0},
  {"setmiterlimit", OpSetMiterLimit, 1}, {"currentmiterlimit", OpCurrentMiterLimit, 0},
  {"setdash", OpSetDash, 2}, {"currentdash", OpCurrentDash, 0},
  {"setflat", OpSetFlat, 1}, {"currentflat", OpCurrentFlat, 0},
  {"setstrokeadjust", OpSetStrokeAdjust, 1}, {"currentstrokeadjust", OpCurrentStrokeAdjust, 0},
  {"setsmoothness", OpSetSmoothness, 1}, {"currentsmoothness", OpCurrentSmoothness, 0},
  {"setgray", OpSetGray, 1}, {"currentgray", OpCurrentGray, 0},
  {"setrgbcolor", OpSetRGBColor, 3}, {"currentrgbcolor", OpCurrentRGBColor, 0},
  {"sethsbcolor", OpSetHSBColor, 3}, {"currenthsbcolor", OpCurrentHSBColor, 0},
  {"setcmykcolor", OpSetCMYKColor, 4}, {"currentcmykcolor", OpCurrentCMYKColor, 0},
  {"setcolorspace", OpSetColorSpace, 1}, {"currentcolorspace", OpCurrentColorSpace, 0},
  {"setcolor", OpSetColor, 0}, {"currentcolor", OpCurrentColor, 0},
  {"settransfer", OpSetTransfer, 1}, {"currenttransfer", OpCurrentTransfer, 0},
  {"setcolortransfer", OpSetColorTransfer, 4},
  {"currentcolortransfer", OpCurrentColorTransfer, 0},
  {"setblackgeneration", OpSetMiscProc<0>, 1},
  {"currentblackgeneration", OpCurrentMiscProc<0>, 0},
  {"setundercolorremoval", OpSetMiscProc<1>, 1},
  {"currentundercolorremoval", OpCurrentMiscProc<1>, 0},
  {"setscreen", OpSetScreen, 3}, {"currentscreen", OpCurrentScreen, 0},
  {"setcolorscreen", OpSetColorScreen, 12}, {"currentcolorscreen", OpCurrentColorScreen, 0},
  {"sethalftone", OpSetHalftone, 1}, {"currenthalftone", OpCurrentHalftone, 0},
  {"setoverprint", OpSetOverprint, 1}, {"currentoverprint", OpCurrentOverprint, 0},
  {"setpagedevice", OpSetPageDevice, 1}, {"currentpagedevice", OpCurrentPageDevice, 0},
  {"showpage", OpShowPage, 0}, {"copypage", OpCopyPage, 0},
};

}  // namespace

extern const OpGroup kGraphicsOps = Group(kGraphics);

}  // namespace vgx
