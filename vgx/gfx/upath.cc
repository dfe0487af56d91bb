// User-path decoding (see upath.hh).
#include "gfx/upath.hh"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace vgx::gfx {

namespace {

// Indexed by operator code, so the entries must stay in the order of the UPathOp values. Two zeros
// end the table because closepath and ucache take no operands.
constexpr int kUPathArity[] = {4, 2, 2, 2, 2, 6, 6, 5, 5, 5, 0, 0};

// Gathers n bytes into an integer from the least significant up, whichever end that byte is at.
// The bytes 01 02 give 258 high byte first and 513 low byte first.
uint32_t upath_word(const uint8_t* p, int n, bool low_first) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) {
    const uint32_t byte = p[low_first ? i : n - 1 - i];
    v |= byte << (8 * i);
  }
  return v;
}

}  // namespace

// Yields -1 for a code past the table. No operand count can equal that, so BuildUserPath answers
// such an operator with kTypeCheck.
int UPathArity(UPathOp op) {
  const auto i = static_cast<size_t>(op);
  return i < std::size(kUPathArity) ? kUPathArity[i] : -1;
}

Result DecodeNumberString(const uint8_t* data, size_t size, std::vector<double>* out) {
  if (size < 4 || data[0] != 149) return Result::kTypeCheck;
  const int rep = data[1];
  // The top bit of the representation byte selects low-byte-first order, for the count as well as
  // the numbers.
  const bool low_first = rep >= 128;
  const int r = rep % 128;
  if (r > 49) return Result::kTypeCheck;
  const size_t count = upath_word(data + 2, 2, low_first);
  const size_t width = (r >= 32 && r <= 47) ? 2 : 4;
  // The size test above keeps size - 4 from wrapping. Bytes beyond the counted numbers are
  // ignored.
  if (size - 4 < count * width) return Result::kTypeCheck;
  std::vector<double> nums;
  nums.reserve(count);
  const uint8_t* p = data + 4;
  for (size_t i = 0; i < count; ++i, p += width) {
    if (r < 32) {
      // r is the number of fraction bits: with r = 8, the integer 384 becomes 1.5.
      nums.push_back(std::ldexp(static_cast<int32_t>(upath_word(p, 4, low_first)), -r));
    } else if (r < 48) {
      // Here the scale starts again from 32: with r = 36, the integer 24 is divided by 16 and
      // gives 1.5.
      nums.push_back(std::ldexp(static_cast<int16_t>(upath_word(p, 2, low_first)), -(r - 32)));
    } else {
      // 48 is IEEE single precision in the group's byte order; 49, the
      // native real, is IEEE in the machine's own order.
      const bool lf = r == 48 ? low_first : std::endian::native == std::endian::little;
      nums.push_back(std::bit_cast<float>(upath_word(p, 4, lf)));
    }
  }
  *out = std::move(nums);
  return Result::kOk;
}

Result DecodeEncodedUserPath(const std::vector<double>& nums, const uint8_t* ops, size_t nops,
                             std::vector<UPathToken>* out) {
  std::vector<UPathToken> toks;
  size_t next = 0;
  size_t repeat = 1;
  for (size_t i = 0; i < nops; ++i) {
    if (ops[i] >= 32) {
      // The bytes 34, 3 mean two linetos, taking four numbers. A count of 0 (byte 32) drops the
      // next operator, and of several counts in a row the last one holds.
      repeat = ops[i] - 32u;
      continue;
    }
    // Must precede the arity lookup, whose -1 would turn into a huge size_t.
    if (ops[i] > static_cast<uint8_t>(UPathOp::kUCache)) return Result::kTypeCheck;
    const auto op = static_cast<UPathOp>(ops[i]);
    const auto arity = static_cast<size_t>(UPathArity(op));
    for (size_t n = 0; n < repeat; ++n) {
      // next never passes nums.size(), so the subtraction cannot wrap.
      if (nums.size() - next < arity) return Result::kTypeCheck;
      for (size_t k = 0; k < arity; ++k) toks.push_back({false, UPathOp::kClosePath, nums[next++]});
      toks.push_back({true, op, 0});
    }
    repeat = 1;
  }
  if (next != nums.size()) return Result::kTypeCheck;
  *out = std::move(toks);
  return Result::kOk;
}

Result BuildUserPath(const std::vector<UPathToken>& tokens, const Matrix& ctm, UserPath* out) {
  UserPath up;
  std::vector<double> args;
  bool have_bbox = false, first = true;
  // Needed to find the current point in user space for relative operators, and to test the
  // finished path against the box.
  auto inv = ctm.Inverse();
  if (!inv) return Result::kUndefinedResult;
  for (const UPathToken& t : tokens) {
    if (!t.is_op) {
      args.push_back(t.num);
      continue;
    }
    // The match is exact: surplus numbers before an operator fail just as missing ones do.
    if (static_cast<int>(args.size()) != UPathArity(t.op)) return Result::kTypeCheck;
    // A NaN would slip through the box comparisons below, since each of them is false for it.
    for (double a : args)
      if (!std::isfinite(a)) return Result::kUndefinedResult;
    const double* a = args.data();
    if (t.op == UPathOp::kUCache) {
      if (!first) return Result::kTypeCheck;
      up.ucache = true;
      first = false;
      args.clear();
      continue;
    }
    first = false;
    if (t.op == UPathOp::kSetBBox) {
      if (have_bbox || !up.path.Empty()) return Result::kTypeCheck;
      if (a[0] > a[2] || a[1] > a[3]) return Result::kRangeCheck;
      up.bbox = {a[0], a[1], a[2], a[3]};
      have_bbox = true;
      args.clear();
      continue;
    }
    if (!have_bbox) return Result::kTypeCheck;
    Path& p = up.path;
    Result s = Result::kOk;
    // The path is kept in device space, but relative offsets are in user units, so they are added
    // there and the sum is mapped forward again.
    auto user_cur = [&] { return inv->Apply(p.CurrentPoint()); };
    switch (t.op) {
      case UPathOp::kMoveTo: p.MoveTo(ctm.Apply({a[0], a[1]})); break;
      case UPathOp::kLineTo: s = p.LineTo(ctm.Apply({a[0], a[1]})); break;
      case UPathOp::kCurveTo:
        s = p.CurveTo(ctm.Apply({a[0], a[1]}), ctm.Apply({a[2], a[3]}), ctm.Apply({a[4], a[5]}));
        break;
      case UPathOp::kRMoveTo:
      case UPathOp::kRLineTo:
      case UPathOp::kRCurveTo: {
        if (!p.HasCurrentPoint()) return Result::kNoCurrentPoint;
        const Point c = user_cur();
        // All the pairs of a rcurveto are offsets from the same starting point, not from one
        // another: from (10, 10), 1 0 2 0 3 0 gives (11, 10), (12, 10) and (13, 10).
        auto at = [&](int k) { return ctm.Apply({c.x + a[k], c.y + a[k + 1]}); };
        if (t.op == UPathOp::kRMoveTo) p.MoveTo(at(0));
        else if (t.op == UPathOp::kRLineTo) s = p.LineTo(at(0));
        else s = p.CurveTo(at(0), at(2), at(4));
        break;
      }
      case UPathOp::kArc: s = Arc(p, ctm, a[0], a[1], a[2], a[3], a[4]); break;
      case UPathOp::kArcN: s = Arc(p, ctm, a[0], a[1], a[2], a[3], a[4], true); break;
      case UPathOp::kArcT: s = Arct(p, ctm, a[0], a[1], a[2], a[3], a[4]); break;
      case UPathOp::kClosePath: p.ClosePath(); break;
      default: return Result::kTypeCheck;
    }
    if (s != Result::kOk) return s;
    args.clear();
  }
  // Numbers with no operator after them are an error, as is a list that never set a box.
  if (!args.empty() || !have_bbox) return Result::kTypeCheck;
  // Every point must lie in the box, give or take rounding.
  const BBox& b = up.bbox;
  // The slack grows with the largest box coordinate, as rounding in the round trip through the CTM
  // does: 0.001 for a box reaching 1000, and never below 1e-6.
  const double tol = 1e-6 * std::max({1.0, std::fabs(b.llx), std::fabs(b.lly), std::fabs(b.urx), std::fabs(b.ury)});
  for (const Point& d : up.path.points()) {
    const Point u = inv->Apply(d);
    if (u.x < b.llx - tol || u.x > b.urx + tol || u.y < b.lly - tol || u.y > b.ury + tol) return Result::kRangeCheck;
  }
  *out = std::move(up);
  return Result::kOk;
}

Result ToUserPath(const Path& path, const Matrix& ctm, bool ucache, std::vector<UPathToken>* out) {
  BBox box;
  if (Result r = PathBBox(path, ctm, &box); r != Result::kOk) return r;
  auto els = UserElements(path, ctm);
  if (!els) return Result::kUndefinedResult;
  std::vector<UPathToken> toks;
  // The operator in a number token is only filler; readers look at is_op first.
  auto num = [&](double v) { toks.push_back({false, UPathOp::kClosePath, v}); };
  auto op = [&](UPathOp o) { toks.push_back({true, o, 0}); };
  // ucache has to come before setbbox, or BuildUserPath would refuse the result.
  if (ucache) op(UPathOp::kUCache);
  num(box.llx); num(box.lly); num(box.urx); num(box.ury);
  op(UPathOp::kSetBBox);
  for (const PathElement& e : *els) {
    switch (e.kind) {
      case SegKind::kMove: num(e.pts[0].x); num(e.pts[0].y); op(UPathOp::kMoveTo); break;
      case SegKind::kLine: num(e.pts[0].x); num(e.pts[0].y); op(UPathOp::kLineTo); break;
      case SegKind::kCurve:
        for (const Point& p : e.pts) { num(p.x); num(p.y); }
        op(UPathOp::kCurveTo);
        break;
      case SegKind::kClose: op(UPathOp::kClosePath); break;
    }
  }
  *out = std::move(toks);
  return Result::kOk;
}

}  // namespace vgx::gfx
