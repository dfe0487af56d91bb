// pattern_ops: patterns and smooth shading — makepattern, setpattern,
// the Pattern colour painted over fills and strokes, and shfill.
//
// A tiling pattern's PaintProc runs once per fill onto a recording cell
// (the painting code is the one that paints the drawable), and the cell is
// stamped over the filled pixels; a shading pattern and shfill colour each
// pixel from the shading's functions.
#include <algorithm>

#include "paint/bridge.hh"

namespace vgx {

namespace {

// An absent key arrives as null and gives an empty vector, so callers test the size instead of
// looking the key up first. Elements go through Real, which refuses a non-finite number with
// undefinedresult.
std::vector<double> Numbers(Interp& in, const Obj& a) {
  std::vector<double> v;
  if (a.type == T::Null) return v;
  in.Check(a, kArr);
  in.CheckRead(a);
  for (uint32_t i = 0; i < a.len; ++i) v.push_back(Real(in, in.Elems(a)[i]));
  return v;
}

// Null yields dflt; callers pass -1 for a type key that must be there, which then matches no
// accepted type and ends in rangecheck.
int IntOf(Interp& in, const Obj& o, int dflt) {
  if (o.type == T::Null) return dflt;
  if (o.type == T::Real) return RealToInt(o.v.r);
  return in.Int(o);
}

gfx::Function MakeFunction(Interp& in, const Obj& d, int depth = 0) {
  // Depth starts at 0 and grows by one for each stitching level, so nine nested functions are
  // accepted and a tenth is a limitcheck. This also ends a dictionary that names itself in its own
  // Functions array.
  if (depth > 8) Throw(kLimitCheck);
  in.Check(d, M(T::Dict));
  gfx::Function f;
  f.type = IntOf(in, DictValue(in, d, "FunctionType"), -1);
  f.domain = Numbers(in, DictValue(in, d, "Domain"));
  f.range = Numbers(in, DictValue(in, d, "Range"));
  switch (f.type) {
    case 0: {
      for (double s : Numbers(in, DictValue(in, d, "Size"))) f.size.push_back(RealToInt(s));
      f.bits = IntOf(in, DictValue(in, d, "BitsPerSample"), 8);
      f.encode = Numbers(in, DictValue(in, d, "Encode"));
      f.decode = Numbers(in, DictValue(in, d, "Decode"));
      Obj src = DictValue(in, d, "DataSource");
      if (src.type != T::String) Throw(kTypeCheck);
      f.samples.assign(in.Bytes(src), in.Bytes(src) + src.len);
      break;
    }
    case 2:
      f.c0 = Numbers(in, DictValue(in, d, "C0"));
      f.c1 = Numbers(in, DictValue(in, d, "C1"));
      if (f.c0.empty()) f.c0 = {0};
      if (f.c1.empty()) f.c1 = {1};
      f.n = Real(in, DictValue(in, d, "N"));
      break;
    case 3: {
      Obj fs = DictValue(in, d, "Functions");
      in.Check(fs, kArr);
      for (uint32_t i = 0; i < fs.len; ++i) f.functions.push_back(MakeFunction(in, in.Elems(fs)[i], depth + 1));
      f.bounds = Numbers(in, DictValue(in, d, "Bounds"));
      f.encode = Numbers(in, DictValue(in, d, "Encode"));
      break;
    }
    default: Throw(kRangeCheck);
  }
  Check(f.Check());
  return f;
}

gfx::Shading MakeShading(Interp& in, const Obj& d) {
  in.Check(d, M(T::Dict));
  in.CheckRead(d);
  gfx::Shading sh;
  sh.type = IntOf(in, DictValue(in, d, "ShadingType"), -1);
  if (sh.type < 1 || sh.type > 3) Throw(kRangeCheck);
  sh.space = MakeColorSpace(in, DictValue(in, d, "ColorSpace"));
  Obj fn = DictValue(in, d, "Function");
  if (fn.type == T::Dict) {
    sh.functions.push_back(MakeFunction(in, fn));
  } else {
    in.Check(fn, kArr);
    for (uint32_t i = 0; i < fn.len; ++i) sh.functions.push_back(MakeFunction(in, in.Elems(fn)[i]));
  }
  sh.background = Numbers(in, DictValue(in, d, "Background"));
  std::vector<double> bb = Numbers(in, DictValue(in, d, "BBox"));
  // A BBox that does not hold four numbers is passed over, as is a Domain or Extend of the wrong
  // length below; the defaults in gfx::Shading then stand.
  if (bb.size() == 4) sh.bbox = gfx::BBox{bb[0], bb[1], bb[2], bb[3]};
  std::vector<double> dom = Numbers(in, DictValue(in, d, "Domain"));
  if (sh.type == 1) {
    if (dom.size() == 4) sh.domain = dom;
    Obj m = DictValue(in, d, "Matrix");
    if (m.type != T::Null) sh.matrix = MatrixOf(in, m);
  } else {
    sh.coords = Numbers(in, DictValue(in, d, "Coords"));
    if (dom.size() == 2) {
      sh.t0 = dom[0];
      sh.t1 = dom[1];
    }
    Obj ext = DictValue(in, d, "Extend");
    if (M(ext.type) & kArr && ext.len == 2) {
      sh.extend0 = in.Boolean(in.Elems(ext)[0]);
      sh.extend1 = in.Boolean(in.Elems(ext)[1]);
    }
  }
  Check(sh.Check());
  return sh;
}

// makepattern keeps the pattern matrix (the given matrix then the CTM) in
// the copy it makes.
constexpr std::string_view kPatternMatrix = "@patternmatrix";

// The entries painting will need are checked here, so a missing BBox or step shows up in
// makepattern and not in a later fill. For type 2 the whole gfx::Shading is built just for its
// checks and thrown away.
void OpMakePattern(Interp& in) {
  Obj d = in.top(1);
  in.Check(d, M(T::Dict));
  in.CheckRead(d);
  // Fixing the product now ties the pattern to the CTM of this moment. With a matrix that moves by
  // (10, 0) and a CTM that doubles, the pattern's origin lands at (20, 0), and later CTM changes
  // do not move it.
  gfx::Matrix m = gfx::Concat(MatrixOf(in, in.top()), G(in).ctm);
  int type = IntOf(in, DictValue(in, d, "PatternType"), -1);
  if (type == 1) {
    if (Numbers(in, DictValue(in, d, "BBox")).size() != 4) Throw(kRangeCheck);
    Real(in, DictValue(in, d, "XStep"));
    Real(in, DictValue(in, d, "YStep"));
    in.Check(DictValue(in, d, "PaintProc"), kProc);
  } else if (type == 2) {
    MakeShading(in, DictValue(in, d, "Shading"));
  } else {
    Throw(kRangeCheck);
  }
  DictBody& b = in.DictB(d);
  Obj c = in.NewDict(b.count + 2);
  for (const auto& s : in.DictB(d).slots)
    if (s.key.type != T::Null) in.DictPutRaw(c, s.key, s.val);
  in.DefName(c, kPatternMatrix, NewMatrix(in, m));
  in.DictB(c).access = kReadOnly;
  in.Drop(2);
  in.Push(c);
}

// pattern setpattern, or comps pattern setpattern for an uncoloured one.
void OpSetPattern(Interp& in) {
  Obj pat = in.top();
  in.Check(pat, M(T::Dict));
  GfxState& st = St(in);
  if (st.g.space->family != gfx::SpaceFamily::kPattern) {
    auto s = std::make_shared<gfx::ColorSpace>();
    s->family = gfx::SpaceFamily::kPattern;
    // [/Pattern base]: what currentcolorspace gives, and what keeps the
    // base space's procedures alive.
    Obj a = in.NewArray(2);
    in.Elems(a)[0] = in.NameObj("Pattern");
    // An uncoloured pattern takes the space in force as its base, so the components under it on
    // the stack are read in that space. A coloured one has no base, and its array is cut to the
    // name alone.
    if (IntOf(in, DictValue(in, pat, "PaintType"), 1) == 2) {
      s->base = st.g.space;
      static constexpr const char* kNames[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK"};
      auto fam = static_cast<size_t>(st.g.space->family);
      in.Elems(a)[1] = st.space_obj.type != T::Null ? st.space_obj : in.NameObj(kNames[std::min<size_t>(fam, 2)]);
    } else {
      a.len = 1;
    }
    st.g.space = s;
    st.space_obj = a;
  }
  // setcolor asks the space's base how many components to pop with the pattern, so the space has
  // to be in place first.
  in.CallOp(OperatorNamed("setcolor"));
}

void OpShFill(Interp& in) {
  gfx::Shading sh = MakeShading(in, in.top());
  Check(gfx::PaintShading(CanvasOf(in), G(in), sh, G(in).ctm));
  in.Drop(1);
}

}  // namespace

// Paints the pixels `where` with the current pattern colour.
bool PaintWithPattern(Interp& in, const gfx::SpanSet& where) {
  GfxState& st = St(in);
  Obj pat = st.pattern;
  // False means nothing was painted here: the colour is no pattern, the pattern is null, or there
  // are no pixels.
  if (pat.type != T::Dict || where.Empty()) return false;
  gfx::Matrix pm = MatrixOf(in, DictValue(in, pat, kPatternMatrix));
  int type = IntOf(in, DictValue(in, pat, "PatternType"), 1);
  gfx::Canvas& target = CanvasOf(in);
  if (type == 2) {
    gfx::Shading sh = MakeShading(in, DictValue(in, pat, "Shading"));
    Check(gfx::PaintShading(target, G(in), sh, pm, &where));
    return true;
  }
  std::vector<double> bb = Numbers(in, DictValue(in, pat, "BBox"));
  gfx::TilingPattern tp;
  tp.matrix = pm;
  tp.bbox = {bb.at(0), bb.at(1), bb.at(2), bb.at(3)};
  tp.xstep = Real(in, DictValue(in, pat, "XStep"));
  tp.ystep = Real(in, DictValue(in, pat, "YStep"));
  tp.uncolored = IntOf(in, DictValue(in, pat, "PaintType"), 1) == 2;
  gfx::PatternCell cell(gfx::PatternCellBounds(tp));
  // Taken before the state is replaced, since the fresh state below has its own colour. For an
  // uncoloured pattern this is the colour setcolor worked out from the base space.
  const unsigned long pixel = gfx::PixelOf(G(in));
  // The cell is painted in a fresh state under the pattern matrix.
  GfxContext& cx = GfxOf(in);
  // CanvasOf hands out cx.cell while it is set, which sends the PaintProc's painting into the
  // cell. The old value is kept because a PaintProc may itself fill with a pattern, and the inner
  // fill must give the outer cell back.
  gfx::Canvas* outer = cx.cell;
  in.GSave(0);
  try {
    GfxState& s = St(in);
    gfx::GState fresh;
    fresh.target = s.g.target;
    fresh.ctm = pm;
    s.g = fresh;
    s.space_obj = MakeNull();
    s.pattern = MakeNull();
    cx.cell = &cell;
    in.Push(pat);
    RunProc(in, DictValue(in, pat, "PaintProc"));
  } catch (...) {
    // The cell is local to this call, so the pointer has to go before the error leaves; later
    // painting would otherwise reach a destroyed cell.
    cx.cell = outer;
    in.GRestore(false);
    throw;
  }
  cx.cell = outer;
  in.GRestore(false);
  Check(gfx::PaintTiles(CanvasOf(in), cell, tp, where, pixel));
  return true;
}

namespace {

constexpr OpDef kPattern[] = {
  {"makepattern", OpMakePattern, 2}, {"setpattern", OpSetPattern, 1}, {"shfill", OpShFill, 1},
};

}  // namespace

extern const OpGroup kPatternOps = Group(kPattern);

}  // namespace vgx
