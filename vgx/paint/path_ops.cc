// path_ops: the path operators, painting (fill, stroke, the rectangle
// operators, erasepage), clipping, user paths and the hit tests.  Paths are
// built in device space through the CTM; painting goes to the context's
// device by the imaging core's painting rule.
#include <cmath>

#include "paint/bridge.hh"

namespace vgx {

// Tiling and shading patterns, painted where the path fills (paint/pattern_ops.cc).
bool PaintWithPattern(Interp& in, const gfx::SpanSet& where);

namespace {

using gfx::Point;

// `at` is the stack position of y, with x one below it: UserPoint(in, 4) reads x from top(5) and y
// from top(4), the first point of a curveto.
Point UserPoint(Interp& in, size_t at) { return {Real(in, in.top(at + 1)), Real(in, in.top(at))}; }

gfx::Path& PathOf(Interp& in) { return G(in).path; }
// The path an operator is about to add to: VMerror once it fills the room
// left in local VM (CheckPathRoom), before it grows further.
gfx::Path& GrowingPath(Interp& in) {
  CheckPathRoom(in);
  return G(in).path;
}

// The point comes back in device space as the path stores it; an operator that answers in user
// space has to map it back itself.
Point CurrentDevicePoint(Interp& in) {
  if (!PathOf(in).HasCurrentPoint()) Throw(kNoCurrentPoint);
  return PathOf(in).CurrentPoint();
}

void OpNewPath(Interp& in) { PathOf(in).Clear(); }

void OpMoveTo(Interp& in) {
  Point p = UserPoint(in, 0);
  // The operands are dropped only once the path has taken the point, so an error on the way leaves
  // them on the stack. The other operators here keep the same order.
  GrowingPath(in).MoveTo(G(in).ctm.Apply(p));
  in.Drop(2);
}
void OpRMoveTo(Interp& in) {
  // A displacement goes through ApplyDelta, without the translation of the CTM, because the
  // current point it is added to is a device point that already contains it.
  Point d = G(in).ctm.ApplyDelta(UserPoint(in, 0));
  Point c = CurrentDevicePoint(in);
  GrowingPath(in).MoveTo({c.x + d.x, c.y + d.y});
  in.Drop(2);
}
void OpLineTo(Interp& in) {
  Point p = UserPoint(in, 0);
  Check(GrowingPath(in).LineTo(G(in).ctm.Apply(p)));
  in.Drop(2);
}
void OpRLineTo(Interp& in) {
  Point d = G(in).ctm.ApplyDelta(UserPoint(in, 0));
  Point c = CurrentDevicePoint(in);
  Check(GrowingPath(in).LineTo({c.x + d.x, c.y + d.y}));
  in.Drop(2);
}
void OpCurveTo(Interp& in) {
  const gfx::Matrix& m = G(in).ctm;
  Point a = m.Apply(UserPoint(in, 4)), b = m.Apply(UserPoint(in, 2)), c = m.Apply(UserPoint(in, 0));
  Check(GrowingPath(in).CurveTo(a, b, c));
  in.Drop(6);
}
void OpRCurveTo(Interp& in) {
  const gfx::Matrix& m = G(in).ctm;
  // All three points are offsets from the point where the curve starts, not from one another.
  // Under an identity CTM at (10, 10), "1 0 2 0 3 0 rcurveto" gives (11, 10), (12, 10) and (13,
  // 10).
  Point o = CurrentDevicePoint(in);
  auto at = [&](size_t k) {
    Point d = m.ApplyDelta(UserPoint(in, k));
    return Point{o.x + d.x, o.y + d.y};
  };
  Check(GrowingPath(in).CurveTo(at(4), at(2), at(0)));
  in.Drop(6);
}
// One body serves both directions: false is arc, true is arcn. The operands are x y r angle1
// angle2, with angle2 on top.
template <bool Clockwise>
void OpArc(Interp& in) {
  double cx = Real(in, in.top(4)), cy = Real(in, in.top(3)), r = Real(in, in.top(2));
  double a1 = Real(in, in.top(1)), a2 = Real(in, in.top());
  if (r < 0) Throw(kRangeCheck);
  Check(gfx::Arc(GrowingPath(in), G(in).ctm, cx, cy, r, a1, a2, Clockwise));
  in.Drop(5);
}
void ArcTangent(Interp& in, bool give_points) {
  double x1 = Real(in, in.top(4)), y1 = Real(in, in.top(3)), x2 = Real(in, in.top(2));
  double y2 = Real(in, in.top(1)), r = Real(in, in.top());
  if (r < 0) Throw(kRangeCheck);
  // Called only for its error: without a current point this throws nocurrentpoint before the path
  // is touched.
  CurrentDevicePoint(in);
  Point t1, t2;
  Check(gfx::Arct(GrowingPath(in), G(in).ctm, x1, y1, x2, y2, r, &t1, &t2));
  // The five operands go before the four tangent coordinates are pushed, so arcto ends one operand
  // lower than it began.
  in.Drop(5);
  if (!give_points) return;
  for (double v : {t1.x, t1.y, t2.x, t2.y}) in.Push(MakeReal(static_cast<float>(v)));
}
void OpArct(Interp& in) { ArcTangent(in, false); }
void OpArcto(Interp& in) {
  // Tested before the path changes. Five operands go and four results come, so the depth
  // afterwards is n - 1: with a limit of 500, a depth of 501 still passes and ends at 500.
  if (in.n() + 4 > in.limits.ostack + 5) Throw(kStackOverflow);
  ArcTangent(in, true);
}
void OpClosePath(Interp& in) { PathOf(in).ClosePath(); }
void OpCurrentPoint(Interp& in) {
  // The path holds device points, so the numbers given are those of the point under the present
  // CTM, even if it was set under another one.
  Point p = ToUser(in, CurrentDevicePoint(in));
  in.Push(MakeReal(static_cast<float>(p.x)));
  in.Push(MakeReal(static_cast<float>(p.y)));
}
void OpFlattenPath(Interp& in) {
  gfx::GState& g = G(in);
  // A path without curves is left as it is. The room is checked after the assignment because the
  // number of segments is known only once the curves are flattened.
  if (g.path.HasCurves()) g.path = gfx::Flatten(g.path, g.stroke.flatness);
  CheckPathRoom(in);
}
void OpReversePath(Interp& in) { PathOf(in) = gfx::Reverse(PathOf(in)); }
void OpStrokePath(Interp& in) {
  gfx::GState& g = G(in);
  // The outline is built apart from the path it is made from, and replaces it only when
  // StrokeOutline has succeeded.
  gfx::Path out;
  Check(gfx::StrokeOutline(g.path, g.ctm, g.stroke, &out));
  g.path = std::move(out);
  CheckPathRoom(in);
}
void OpPathBBox(Interp& in) {
  gfx::BBox b;
  Check(gfx::PathBBox(PathOf(in), G(in).ctm, &b));
  for (double v : {b.llx, b.lly, b.urx, b.ury}) in.Push(MakeReal(static_cast<float>(v)));
}

// pathforall runs a procedure made of the elements: each element's numbers
// followed by its procedure and exec.
void OpPathForall(Interp& in) {
  // All four operands must be procedures before anything is built, even those for element kinds
  // the path does not contain.
  for (size_t i = 0; i < 4; ++i) in.Check(in.top(i), kProc);
  auto els = gfx::UserElements(PathOf(in), G(in).ctm);
  if (!els) Throw(kUndefinedResult);
  // Indexed by e.kind below, so the values of SegKind must follow this order.
  Obj procs[4] = {in.top(3), in.top(2), in.top(1), in.top(0)};  // move line curve close
  static const Obj exec = OperatorNamed("exec");
  size_t n = 0;
  for (const auto& e : *els) {
    // k is the number of points of the element. Each takes 2k numbers, its procedure and exec: 4
    // slots for a move or a line, 8 for a curve, 2 for a close. A triangle of one move, two lines
    // and a close needs 14.
    int k = e.kind == gfx::SegKind::kCurve ? 3 : e.kind == gfx::SegKind::kClose ? 0 : 1;
    n += static_cast<size_t>(2 * k + 2);
  }
  // Tested while n is still a size_t, before it is narrowed to 32 bits for the array length.
  if (n > 0xffffffu) Throw(kLimitCheck);
  Obj body = in.NewArray(static_cast<uint32_t>(n));
  // The loop below writes through a bare pointer with no bounds test, so its k must be worked out
  // exactly as in the counting loop above.
  Obj* out = in.Elems(body);
  for (const auto& e : *els) {
    int k = e.kind == gfx::SegKind::kCurve ? 3 : e.kind == gfx::SegKind::kClose ? 0 : 1;
    for (int i = 0; i < k; ++i) {
      *out++ = MakeReal(static_cast<float>(e.pts[i].x));
      *out++ = MakeReal(static_cast<float>(e.pts[i].y));
    }
    *out++ = procs[static_cast<int>(e.kind)];  // pushed, then run by exec
    *out++ = exec;
  }
  body.setExec(true);
  // The operands leave the stack before the body runs, so the procedures see only what lay beneath
  // them. The body holds its own copy of the coordinates, so a procedure may change the current
  // path without disturbing the enumeration.
  in.Drop(4);
  in.EPush(body);
}

// The pixels a clip is worked out within: the drawable's, or without one a
// letter page, so that programs asking "clippath pathbbox" for the page
// size get one.
gfx::IRect ClipBounds(Interp& in) {
  gfx::IRect b = CanvasOf(in).Bounds();
  // Both conditions are needed: a drawable whose bounds are empty keeps them, and only a context
  // without a drawable gets the page.
  if (b.Empty() && G(in).target.drawable == 0) b = {0, 0, 612, 792};
  return b;
}

// Clips keep the coverage of their edges where painting is anti-aliased.
bool SmoothClip(Interp& in) { return G(in).antialias && CanvasOf(in).Smooth(); }

void OpClipPath(Interp& in) {
  gfx::GState& g = G(in);
  g.path = gfx::ClipPath(g.clip, ClipBounds(in));
  CheckPathRoom(in);
}
// A default Clip replaces the current one; the clips kept by clipsave are not touched.
void OpInitClip(Interp& in) { G(in).clip = gfx::Clip{}; }
template <gfx::FillRule Rule>
void OpClip(Interp& in) {
  gfx::GState& g = G(in);
  // The current path is left in place after clip and eoclip, unlike rectclip, which clears it.
  Check(gfx::ClipTo(g.clip, g.path, Rule, g.stroke.flatness, ClipBounds(in), SmoothClip(in)));
}
void OpClipSave(Interp& in) {
  GfxState& st = St(in);
  // The stack holds at most 1000 clips; a further clipsave is a limitcheck and saves nothing.
  if (st.clip_stack.size() >= 1000) Throw(kLimitCheck);
  st.clip_stack.push_back(st.g.clip);
}
void OpClipRestore(Interp& in) {
  GfxState& st = St(in);
  // A cliprestore with nothing saved does nothing and raises no error.
  if (st.clip_stack.empty()) return;
  st.g.clip = std::move(st.clip_stack.back());
  st.clip_stack.pop_back();
}

// ---- painting -------------------------------------------------------------------------------------

bool PatternColor(Interp& in) { return St(in).g.space->family == gfx::SpaceFamily::kPattern; }

// Fills gs's path; a pattern colour paints its cells over the pixels the
// fill covers.
void Fill(Interp& in, const gfx::GState& g, gfx::FillRule rule) {
  gfx::Canvas& c = CanvasOf(in);
  // The colour is looked up in the current graphics state, not in `g`. The two agree because the
  // callers pass either that state or a copy of it with only the path, CTM or stroke settings
  // changed.
  if (PatternColor(in)) {
    // The pattern painter is handed only pixels, so the clip has to be applied here; FillPath
    // below is given the whole state, clip included.
    gfx::SpanSet where = Intersect(gfx::ScanFill(g.path, rule, g.stroke.flatness, c.Bounds()),
                                   gfx::Visible(c, g.clip));
    PaintWithPattern(in, where);
    return;
  }
  Check(gfx::FillPath(c, g, rule));
}

// The state a stroke paints and is hit-tested with: under stroke
// adjustment the path moved onto the pixel grid and the width made whole
// pixels, the same for painting and for instroke so that they agree.
const gfx::GState& StrokeState(const gfx::GState& g, gfx::GState* store) {
  // The result refers either to g itself or to *store, so the caller must keep both alive while it
  // uses it. Without an adjustment the state is not copied.
  if (!g.stroke_adjust || g.path.Empty()) return g;
  // A copy, because StrokeAdjust changes the parameters through the pointer while the state passed
  // in must stay as it is.
  gfx::StrokeParams params = g.stroke;
  gfx::Path path = gfx::StrokeAdjust(g.path, g.ctm, &params);
  *store = g;
  store->path = std::move(path);
  store->stroke = std::move(params);
  return *store;
}

void Stroke(Interp& in, const gfx::GState& state) {
  gfx::GState store;
  const gfx::GState& g = StrokeState(state, &store);
  gfx::Canvas& c = CanvasOf(in);
  if (PatternColor(in)) {
    gfx::SpanSet s;
    // As in Fill, a pattern needs the stroke as spans, cut to the visible pixels, in place of a
    // direct paint.
    Check(gfx::ScanStroke(g.path, g.ctm, g.stroke, c.Bounds(), &s));
    PaintWithPattern(in, Intersect(s, gfx::Visible(c, g.clip)));
    return;
  }
  Check(gfx::StrokePath(c, g));
}

template <gfx::FillRule Rule>
void OpFill(Interp& in) {
  // The path is cleared after painting because Fill reads it by reference from the same state; if
  // painting throws, the path is still there.
  Fill(in, G(in), Rule);
  PathOf(in).Clear();
}
void OpStroke(Interp& in) {
  Stroke(in, G(in));
  PathOf(in).Clear();
}
void OpErasePage(Interp& in) { gfx::ErasePage(CanvasOf(in), G(in)); }

// The rectangles of rectfill, rectstroke and rectclip: x y w h, an array of
// numbers in fours, or an encoded number string.
size_t RectOperands(Interp& in, size_t at, std::vector<double>* v) {
  // The operator table asks for only one operand, so the type on top can be looked at first and
  // the four-number form asks for the rest below.
  in.Need(at + 1);
  Obj t = in.top(at);
  if (t.type == T::String || (M(t.type) & kArr)) {
    in.CheckRead(t);
    if (t.type == T::String) {
      Check(gfx::DecodeNumberString(in.Bytes(t), t.len, v));
    } else {
      for (uint32_t i = 0; i < t.len; ++i) v->push_back(Real(in, in.Elems(t)[i]));
    }
    // Ten numbers are a rangecheck; an empty array or string passes and stands for no rectangles.
    if (v->size() % 4) Throw(kRangeCheck);
    return 1;
  }
  in.Need(at + 4);
  // Runs from the deepest operand up, so the numbers land as x y w h. For at = 1 it visits 4, 3,
  // 2, 1; the test comes before the decrement, so the unsigned index stops at `at` and does not
  // wrap.
  for (size_t i = at + 4; i-- > at;) v->push_back(Real(in, in.top(i)));
  return 4;
}

gfx::Path RectPath(const std::vector<double>& v, const gfx::Matrix& m) {
  gfx::Path p;
  for (size_t i = 0; i + 3 < v.size(); i += 4) gfx::AppendRect(p, m, v[i], v[i + 1], v[i + 2], v[i + 3]);
  return p;
}

void OpRectFill(Interp& in) {
  std::vector<double> v;
  size_t k = RectOperands(in, 0, &v);
  // Works on a copy of the state, so the rectangles never enter the current path and there is
  // nothing to restore afterwards.
  gfx::GState g = G(in);
  g.path = RectPath(v, g.ctm);
  Fill(in, g, gfx::FillRule::kNonZero);
  in.Drop(k);
}
void OpRectStroke(Interp& in) {
  // x y w h [matrix], or numbers in an array or string [matrix].
  bool has_matrix = IsMatrix(in, in.top()) && in.n() >= 2 &&
                    (in.top(1).type == T::String || (M(in.top(1).type) & (kArr | kNum)));
  gfx::GState g = G(in);
  // The matrix shapes the pen alone. With [2 0 0 2 0 0] the lines are twice as thick while the
  // rectangles keep their place and size.
  if (has_matrix) g.ctm = gfx::Concat(MatrixOf(in, in.top()), g.ctm);
  std::vector<double> v;
  size_t k = RectOperands(in, has_matrix ? 1 : 0, &v) + (has_matrix ? 1 : 0);
  // g.ctm may hold the pen matrix by now, so the rectangles are placed with the unchanged CTM of
  // the current state.
  g.path = RectPath(v, has_matrix ? G(in).ctm : g.ctm);
  Stroke(in, g);
  in.Drop(k);
}
void OpRectClip(Interp& in) {
  std::vector<double> v;
  size_t k = RectOperands(in, 0, &v);
  // A reference, not a copy as in rectfill, since the new clip and the cleared path must stay in
  // the current state.
  gfx::GState& g = G(in);
  Check(gfx::ClipTo(g.clip, RectPath(v, g.ctm), gfx::FillRule::kNonZero, g.stroke.flatness,
                    ClipBounds(in), SmoothClip(in)));
  g.path.Clear();
  in.Drop(k);
}

// ---- user paths -------------------------------------------------------------------------------------

constexpr const char* kUPathNames[] = {"setbbox", "moveto", "rmoveto", "lineto", "rlineto", "curveto",
                                       "rcurveto", "arc", "arcn", "arct", "closepath", "ucache"};

// The index of the name becomes the UPathOp value, and OpUPath goes the other way from value to
// name, so kUPathNames must stay in the order of that enum.
bool UPathOpNamed(std::string_view name, gfx::UPathOp* op) {
  for (size_t i = 0; i < std::size(kUPathNames); ++i)
    if (name == kUPathNames[i]) {
      *op = static_cast<gfx::UPathOp>(i);
      return true;
    }
  return false;
}

// An encoded user path is a pair: the numbers, as a string or an array, then the operator string.
// The length is tested first so that a shorter array is not read past its end.
bool IsEncoded(Interp& in, const Obj& up) {
  if (up.len != 2) return false;
  const Obj* e = in.Elems(up);
  return e[1].type == T::String && (e[0].type == T::String || (M(e[0].type) & kArr));
}

// Both forms of user path are turned into the same list of tokens, which BuildUserPath checks and
// maps through `ctm`. Callers that add a pen matrix must pass the CTM without it.
gfx::UserPath DecodeUserPath(Interp& in, const Obj& up, const gfx::Matrix& ctm) {
  in.Check(up, kArr);
  in.CheckRead(up);
  std::vector<gfx::UPathToken> toks;
  const Obj* e = in.Elems(up);
  if (IsEncoded(in, up)) {
    std::vector<double> nums;
    if (e[0].type == T::String) {
      Check(gfx::DecodeNumberString(in.Bytes(e[0]), e[0].len, &nums));
    } else {
      for (uint32_t i = 0; i < e[0].len; ++i) nums.push_back(Real(in, in.Elems(e[0])[i]));
    }
    Check(gfx::DecodeEncodedUserPath(nums, in.Bytes(e[1]), e[1].len, &toks));
  } else {
    for (uint32_t i = 0; i < up.len; ++i) {
      gfx::UPathToken t;
      const Obj& o = e[i];
      if (M(o.type) & kNum) {
        t.num = NumVal(o);
      } else {
        // An element may be a name or, in a procedure that went through bind, the operator itself,
        // which is looked up by its name. Any other type gives an empty name, matches nothing in
        // the table and ends as a typecheck.
        std::string_view name = o.type == T::Name       ? NameText(o.v.u)
                                : o.type == T::Operator ? std::string_view(Operators()[o.v.u].name)
                                                        : std::string_view();
        t.is_op = true;
        if (!UPathOpNamed(name, &t.op)) Throw(kTypeCheck);
      }
      toks.push_back(t);
    }
  }
  gfx::UserPath out;
  Check(gfx::BuildUserPath(toks, ctm, &out));
  return out;
}

// Takes no operands and has no effect: user paths are decoded anew at each use.
void OpUCache(Interp&) {}
void OpSetBBox(Interp& in) {
  double llx = Real(in, in.top(3)), lly = Real(in, in.top(2));
  double urx = Real(in, in.top(1)), ury = Real(in, in.top());
  // Only a reversed box is refused; one of no width or height, such as 0 0 0 0, is accepted.
  if (urx < llx || ury < lly) Throw(kRangeCheck);
  in.Drop(4);
}

void OpUAppend(Interp& in) {
  // Decoded completely before the current path is touched, so a malformed user path adds none of
  // its segments.
  gfx::UserPath up = DecodeUserPath(in, in.top(), G(in).ctm);
  GrowingPath(in).Append(up.path);
  in.Drop(1);
}

template <gfx::FillRule Rule>
void OpUFill(Interp& in) {
  // A copy of the state carries the user path, so the current path survives ufill and ueofill.
  gfx::GState g = G(in);
  g.path = DecodeUserPath(in, in.top(), g.ctm).path;
  Fill(in, g, Rule);
  in.Drop(1);
}

// userpath [matrix]: the path under the CTM, and the CTM with the matrix
// for the pen.
size_t UserPathAndPen(Interp& in, gfx::GState* g) {
  size_t k = 1;
  gfx::Matrix pen;
  // A matrix on top counts as the pen matrix only if an array lies below it, since that array has
  // to be the user path.
  bool has_matrix = IsMatrix(in, in.top()) && in.n() >= 2 && (M(in.top(1).type) & kArr);
  if (has_matrix) {
    pen = MatrixOf(in, in.top());
    k = 2;
  }
  // The path must be decoded before the matrix is joined to the CTM; the other way round the
  // matrix would move the path as well as shape the pen. The path is at top(1) with a matrix and
  // at top(0) without.
  g->path = DecodeUserPath(in, in.top(k - 1), g->ctm).path;
  if (has_matrix) g->ctm = gfx::Concat(pen, g->ctm);
  return k;
}

void OpUStroke(Interp& in) {
  gfx::GState g = G(in);
  size_t k = UserPathAndPen(in, &g);
  Stroke(in, g);
  in.Drop(k);
}
void OpUStrokePath(Interp& in) {
  gfx::GState g = G(in);
  size_t k = UserPathAndPen(in, &g);
  gfx::Path out;
  Check(gfx::StrokeOutline(g.path, g.ctm, g.stroke, &out));
  // Only here does the result reach the current state; the user path and the pen matrix stay in
  // the copy.
  PathOf(in) = std::move(out);
  in.Drop(k);
}

void OpUPath(Interp& in) {
  bool ucache = in.Boolean(in.top());
  const gfx::Path& p = PathOf(in);
  gfx::BBox b{0, 0, 0, 0};
  // An empty path skips the measurement and keeps the box 0 0 0 0, so "newpath false upath" gives
  // { 0 0 0 0 setbbox }.
  if (!p.Empty()) Check(gfx::PathBBox(p, G(in).ctm, &b));
  auto els = gfx::UserElements(p, G(in).ctm);
  if (!els) Throw(kUndefinedResult);
  std::vector<Obj> v;
  auto name = [&](gfx::UPathOp op) { return in.NewName(kUPathNames[static_cast<int>(op)], true); };
  // ucache, when asked for, has to be the first element, ahead of the bounding box.
  if (ucache) v.push_back(name(gfx::UPathOp::kUCache));
  for (double x : {b.llx, b.lly, b.urx, b.ury}) v.push_back(MakeReal(static_cast<float>(x)));
  v.push_back(name(gfx::UPathOp::kSetBBox));
  // Indexed by SegKind, like the procedures of pathforall. Only these four operators are written
  // for the segments, whichever operators built the path.
  static constexpr gfx::UPathOp kOps[] = {gfx::UPathOp::kMoveTo, gfx::UPathOp::kLineTo,
                                          gfx::UPathOp::kCurveTo, gfx::UPathOp::kClosePath};
  for (const auto& e : *els) {
    int k = e.kind == gfx::SegKind::kCurve ? 3 : e.kind == gfx::SegKind::kClose ? 0 : 1;
    for (int i = 0; i < k; ++i) {
      v.push_back(MakeReal(static_cast<float>(e.pts[i].x)));
      v.push_back(MakeReal(static_cast<float>(e.pts[i].y)));
    }
    v.push_back(name(kOps[static_cast<int>(e.kind)]));
  }
  // The elements are gathered in a vector first because the array needs its final length when it
  // is made.
  Obj a = in.NewArray(static_cast<uint32_t>(v.size()));
  std::copy(v.begin(), v.end(), in.Elems(a));
  a.setExec(true);
  in.Drop(1);
  in.Push(a);
}

// ---- hit tests -------------------------------------------------------------------------------------

// The point or aperture below position `at`: x y, or a user path.  Returns
// the operands it used.
struct Probe {
  // Tells which of the two fields below is filled: path when true, point when false. Both are in
  // device space, like the paths they are tested against.
  bool aperture = false;
  Point point;
  gfx::Path path;
};
size_t ProbeAt(Interp& in, size_t at, Probe* p) {
  in.Need(at + 1);
  const Obj& o = in.top(at);
  if (M(o.type) & kArr) {
    p->aperture = true;
    p->path = DecodeUserPath(in, o, G(in).ctm).path;
    return 1;
  }
  // Checked only in this form: an aperture is a single operand, a point needs a second one.
  in.Need(at + 2);
  p->point = G(in).ctm.Apply({Real(in, in.top(at + 1)), Real(in, in.top(at))});
  return 2;
}

// The clip is not among the arguments, so a point in the path but outside the clip still counts as
// a hit.
bool HitFill(const gfx::Path& path, gfx::FillRule rule, double flat, const Probe& p) {
  return p.aperture ? gfx::InFillAperture(path, rule, flat, p.path) : gfx::InFill(path, rule, flat, p.point);
}
bool HitStroke(const gfx::GState& state, const Probe& p) {
  gfx::GState store;
  const gfx::GState& g = StrokeState(state, &store);
  return p.aperture ? gfx::InStrokeAperture(g.path, g.ctm, g.stroke, p.path)
                    : gfx::InStroke(g.path, g.ctm, g.stroke, p.point);
}

template <gfx::FillRule Rule>
void OpInFill(Interp& in) {
  Probe p;
  size_t k = ProbeAt(in, 0, &p);
  const gfx::GState& g = G(in);
  bool hit = HitFill(g.path, Rule, g.stroke.flatness, p);
  in.Drop(k);
  in.Push(MakeBool(hit));
}
void OpInStroke(Interp& in) {
  Probe p;
  size_t k = ProbeAt(in, 0, &p);
  bool hit = HitStroke(G(in), p);
  in.Drop(k);
  in.Push(MakeBool(hit));
}
template <gfx::FillRule Rule>
void OpInUFill(Interp& in) {
  gfx::Path path = DecodeUserPath(in, in.top(), G(in).ctm).path;
  Probe p;
  // The user path is on top, so the probe starts at position 1 and one more operand is dropped
  // than it used.
  size_t k = ProbeAt(in, 1, &p);
  bool hit = HitFill(path, Rule, G(in).stroke.flatness, p);
  in.Drop(k + 1);
  in.Push(MakeBool(hit));
}
void OpInUStroke(Interp& in) {
  gfx::GState g = G(in);
  size_t k = UserPathAndPen(in, &g);
  Probe p;
  // The probe lies below the user path and its optional matrix. For "x y path matrix" k is 2 and
  // kp is 2, so four operands go. ProbeAt uses the CTM of the current state, so the pen matrix in
  // g does not move the probe.
  size_t kp = ProbeAt(in, k, &p);
  bool hit = HitStroke(g, p);
  in.Drop(k + kp);
  in.Push(MakeBool(hit));
}

// The number is the fewest operands an operator takes. Those with a fixed count rely on it and
// read the stack directly; those with several forms, such as rectfill and infill, give the
// shortest and call Need for the rest.
constexpr OpDef kPaint[] = {
  {"newpath", OpNewPath, 0}, {"moveto", OpMoveTo, 2}, {"rmoveto", OpRMoveTo, 2},
  {"lineto", OpLineTo, 2}, {"rlineto", OpRLineTo, 2}, {"curveto", OpCurveTo, 6},
  {"rcurveto", OpRCurveTo, 6}, {"arc", OpArc<false>, 5}, {"arcn", OpArc<true>, 5},
  {"arct", OpArct, 5}, {"arcto", OpArcto, 5}, {"closepath", OpClosePath, 0},
  {"currentpoint", OpCurrentPoint, 0}, {"flattenpath", OpFlattenPath, 0},
  {"reversepath", OpReversePath, 0}, {"strokepath", OpStrokePath, 0},
  {"pathbbox", OpPathBBox, 0}, {"pathforall", OpPathForall, 4},
  {"clippath", OpClipPath, 0}, {"initclip", OpInitClip, 0},
  {"clip", OpClip<gfx::FillRule::kNonZero>, 0}, {"eoclip", OpClip<gfx::FillRule::kEvenOdd>, 0},
  {"clipsave", OpClipSave, 0}, {"cliprestore", OpClipRestore, 0},
  {"fill", OpFill<gfx::FillRule::kNonZero>, 0}, {"eofill", OpFill<gfx::FillRule::kEvenOdd>, 0},
  {"stroke", OpStroke, 0}, {"erasepage", OpErasePage, 0},
  {"rectfill", OpRectFill, 1}, {"rectstroke", OpRectStroke, 1}, {"rectclip", OpRectClip, 1},
  {"ucache", OpUCache, 0}, {"setbbox", OpSetBBox, 4}, {"upath", OpUPath, 1},
  {"uappend", OpUAppend, 1}, {"ufill", OpUFill<gfx::FillRule::kNonZero>, 1},
  {"ueofill", OpUFill<gfx::FillRule::kEvenOdd>, 1}, {"ustroke", OpUStroke, 1},
  {"ustrokepath", OpUStrokePath, 1},
  {"infill", OpInFill<gfx::FillRule::kNonZero>, 1},
  {"ineofill", OpInFill<gfx::FillRule::kEvenOdd>, 1}, {"instroke", OpInStroke, 1},
  {"inufill", OpInUFill<gfx::FillRule::kNonZero>, 2},
  {"inueofill", OpInUFill<gfx::FillRule::kEvenOdd>, 2}, {"inustroke", OpInUStroke, 2},
};

}  // namespace

// A const at namespace scope has internal linkage by default; extern lets other sources refer to
// this table.
extern const OpGroup kPaintOps = Group(kPaint);

}  // namespace vgx
