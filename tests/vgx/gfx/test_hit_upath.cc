// Hit tests (points on edges, holes, even-odd rings, apertures) and
// user-path decoding (the array and encoded forms, every representation
// code family in both byte orders, repeat counts, malformed input).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "gfx/hittest.hh"
#include "gfx/upath.hh"
#include "gfx_test_util.hh"

namespace vgx::gfx {
namespace {

using test::PolyPath;

Path Circle(double cx, double cy, double r) {
  Path p;
  Arc(p, Matrix{}, cx, cy, r, 0, 360);
  p.ClosePath();
  return p;
}

TEST(GfxHit, PointsFollowThePaintingRule) {
  // The square [2, 6] x [2, 6] paints pixels 2..5: a point on its left or
  // bottom edge lies in a painted pixel, one on its right or top edge in
  // the unpainted pixel beyond.
  const Path sq = PolyPath({{2, 2}, {6, 2}, {6, 6}, {2, 6}});
  struct Case { Point p; bool in; };
  const Case cases[] = {{{4, 4}, true},  {{2, 4}, true},   {{2, 2}, true},  {{6, 4}, false},
                        {{4, 6}, false}, {{5.99, 5.99}, true}, {{1.99, 4}, false}, {{NAN, 4}, false},
                        {{1e300, 4}, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(InFill(sq, FillRule::kNonZero, 1, c.p), c.in) << c.p.x << "," << c.p.y;
    EXPECT_EQ(InFill(sq, FillRule::kEvenOdd, 1, c.p), c.in) << c.p.x << "," << c.p.y;
  }
  // A ring: the hole is out for even-odd, in for nonzero when both turn
  // the same way, out for nonzero when the inner turns back.
  Path same = PolyPath({{0, 0}, {20, 0}, {20, 20}, {0, 20}});
  same.Append(PolyPath({{5, 5}, {15, 5}, {15, 15}, {5, 15}}));
  Path back = PolyPath({{0, 0}, {20, 0}, {20, 20}, {0, 20}});
  back.Append(PolyPath({{5, 5}, {5, 15}, {15, 15}, {15, 5}}));
  EXPECT_TRUE(InFill(same, FillRule::kNonZero, 1, {10, 10}));
  EXPECT_FALSE(InFill(same, FillRule::kEvenOdd, 1, {10, 10}));
  EXPECT_FALSE(InFill(back, FillRule::kNonZero, 1, {10, 10}));
  EXPECT_TRUE(InFill(back, FillRule::kEvenOdd, 1, {2, 10}));
  // The inner edge at x = 5 belongs to the ring on its left: the pixel
  // [4, 5) is painted, [5, 6) is in the hole.
  EXPECT_TRUE(InFill(same, FillRule::kEvenOdd, 1, {4.5, 10}));
  EXPECT_FALSE(InFill(same, FillRule::kEvenOdd, 1, {5, 10}));
}

TEST(GfxHit, Apertures) {
  const Path sq = PolyPath({{10, 10}, {20, 10}, {20, 20}, {10, 20}});
  // A circle of radius 2 at distance 3 misses; at 1.5 reaches in.
  EXPECT_FALSE(InFillAperture(sq, FillRule::kNonZero, 1, Circle(7, 15, 2)));
  EXPECT_TRUE(InFillAperture(sq, FillRule::kNonZero, 1, Circle(8.5, 15, 2)));
  // An aperture inside an even-odd hole misses the ring.
  Path ring = PolyPath({{0, 0}, {40, 0}, {40, 40}, {0, 40}});
  ring.Append(PolyPath({{10, 10}, {30, 10}, {30, 30}, {10, 30}}));
  EXPECT_FALSE(InFillAperture(ring, FillRule::kEvenOdd, 1, Circle(20, 20, 5)));
  EXPECT_TRUE(InFillAperture(ring, FillRule::kNonZero, 1, Circle(20, 20, 5)));
  // instroke: a width-2 line along y = 10 covers rows 9 and 10.
  Path line;
  line.MoveTo({0, 10});
  line.LineTo({30, 10});
  StrokeParams p;
  p.width = 2;
  EXPECT_TRUE(InStroke(line, Matrix{}, p, {15, 9}));
  EXPECT_TRUE(InStroke(line, Matrix{}, p, {15, 10.9}));
  EXPECT_FALSE(InStroke(line, Matrix{}, p, {15, 11}));
  EXPECT_FALSE(InStroke(line, Matrix{}, p, {31, 10}));
  EXPECT_TRUE(InStrokeAperture(line, Matrix{}, p, Circle(15, 13, 2.5)));
  EXPECT_FALSE(InStrokeAperture(line, Matrix{}, p, Circle(15, 14, 2.5)));
  // Zero width: the one pixel the line paints.
  p.width = 0;
  EXPECT_TRUE(InStroke(line, Matrix{}, p, {15.5, 10.5}));
  EXPECT_FALSE(InStroke(line, Matrix{}, p, {15.5, 9.5}));
  // An empty aperture hits nothing.
  EXPECT_FALSE(InFillAperture(sq, FillRule::kNonZero, 1, Path{}));
}

// Encoded number strings in a representation, for the numbers given.
std::string Encode(int rep, const std::vector<double>& nums) {
  const bool low = rep >= 128;
  const int r = rep % 128;
  auto put = [&](std::string& s, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) {
      const int shift = 8 * (low ? i : n - 1 - i);
      s += static_cast<char>((v >> shift) & 0xFF);
    }
  };
  std::string s;
  s += static_cast<char>(149);
  s += static_cast<char>(rep);
  put(s, static_cast<uint32_t>(nums.size()), 2);
  for (double d : nums) {
    if (r < 32) put(s, static_cast<uint32_t>(static_cast<int32_t>(std::ldexp(d, r))), 4);
    else if (r < 48) put(s, static_cast<uint16_t>(static_cast<int16_t>(std::ldexp(d, r - 32))), 2);
    else if (r == 48) put(s, std::bit_cast<uint32_t>(static_cast<float>(d)), 4);
    else {
      const float f = static_cast<float>(d);
      s.append(reinterpret_cast<const char*>(&f), 4);
    }
  }
  return s;
}

TEST(GfxUPath, NumberStrings) {
  for (int rep : {0, 8, 16, 31, 32, 36, 40, 47, 48, 49, 128, 136, 160, 164, 175, 176, 177}) {
    // The numbers each fixed-point form can hold.
    const int r = rep % 128;
    const double limit = r < 32 ? std::ldexp(1, 31 - r) : r < 48 ? std::ldexp(1, 15 - (r - 32)) : 1e9;
    std::vector<double> nums;
    for (double v : {0.0, 1.0, -2.0, 100.5, -0.25, -limit, limit / 2})
      if (std::fabs(v) < limit || v == -limit) nums.push_back(v);
    std::vector<double> got;
    const std::string enc = Encode(rep, nums);
    ASSERT_EQ(DecodeNumberString(reinterpret_cast<const uint8_t*>(enc.data()), enc.size(), &got), Result::kOk) << rep;
    ASSERT_EQ(got.size(), nums.size());
    for (size_t i = 0; i < nums.size(); ++i) {
      // Fixed-point forms keep what their fraction bits can hold.
      const int bits = r < 32 ? r : r < 48 ? r - 32 : -1;
      const double want = bits >= 0 ? std::ldexp(std::trunc(std::ldexp(nums[i], bits)), -bits) : nums[i];
      EXPECT_DOUBLE_EQ(got[i], want) << rep << " #" << i;
    }
  }
  struct Bad { std::string bytes; };
  std::string truncated = Encode(176, {1, 2});
  truncated.pop_back();
  const Bad bad[] = {{""}, {std::string("\x95\xb0\x01", 3)}, {"\x94\xb0\x00\x00"}, {Encode(50, {1})},
                     {Encode(127, {1})}, {truncated}};
  for (const Bad& b : bad) {
    std::vector<double> got;
    EXPECT_EQ(DecodeNumberString(reinterpret_cast<const uint8_t*>(b.bytes.data()), b.bytes.size(), &got),
              Result::kTypeCheck);
  }
}

TEST(GfxUPath, EncodedAndArrayFormsBuildTheSamePath) {
  // setbbox, moveto, 3 x rlineto (a repeat count), closepath.
  const std::vector<double> nums{0, 0, 10, 10, 1, 1, 8, 0, 0, 8, -8, 0};
  const uint8_t ops[] = {0, 1, 32 + 3, 4, 10};
  std::vector<UPathToken> enc;
  ASSERT_EQ(DecodeEncodedUserPath(nums, ops, sizeof ops, &enc), Result::kOk);
  std::vector<UPathToken> arr;
  auto n = [&](double v) { arr.push_back({false, UPathOp::kClosePath, v}); };
  auto op = [&](UPathOp o) { arr.push_back({true, o, 0}); };
  n(0); n(0); n(10); n(10); op(UPathOp::kSetBBox);
  n(1); n(1); op(UPathOp::kMoveTo);
  n(8); n(0); op(UPathOp::kRLineTo);
  n(0); n(8); op(UPathOp::kRLineTo);
  n(-8); n(0); op(UPathOp::kRLineTo);
  op(UPathOp::kClosePath);
  const Matrix ctm = Concat(Matrix::Scale(2, 2), Matrix::Translate(5, 5));
  UserPath a, b;
  ASSERT_EQ(BuildUserPath(enc, ctm, &a), Result::kOk);
  ASSERT_EQ(BuildUserPath(arr, ctm, &b), Result::kOk);
  EXPECT_EQ(a.path, b.path);
  EXPECT_EQ(a.path.Elements()[2].pts[0], (Point{23, 23}));
  EXPECT_EQ(a.bbox.urx, 10);
  // ucache comes first or not at all.
  const uint8_t cached[] = {11, 0, 1, 32 + 3, 4, 10};
  ASSERT_EQ(DecodeEncodedUserPath(nums, cached, sizeof cached, &enc), Result::kOk);
  ASSERT_EQ(BuildUserPath(enc, ctm, &a), Result::kOk);
  EXPECT_TRUE(a.ucache);
}

TEST(GfxUPath, CurrentPathAsUserPathRoundTrips) {
  const Matrix ctm = Concat(Matrix::Rotate(30), Matrix::Translate(40, 10));
  Path p;
  p.MoveTo(ctm.Apply({1, 2}));
  p.LineTo(ctm.Apply({5, 2}));
  Arc(p, ctm, 5, 6, 4, -90, 0);
  p.ClosePath();
  std::vector<UPathToken> toks;
  ASSERT_EQ(ToUserPath(p, ctm, true, &toks), Result::kOk);
  EXPECT_TRUE(toks[0].is_op && toks[0].op == UPathOp::kUCache);
  EXPECT_TRUE(toks[5].is_op && toks[5].op == UPathOp::kSetBBox);
  UserPath up;
  ASSERT_EQ(BuildUserPath(toks, ctm, &up), Result::kOk);
  ASSERT_EQ(up.path.points().size(), p.points().size());
  for (size_t i = 0; i < p.points().size(); ++i) {
    EXPECT_NEAR(up.path.points()[i].x, p.points()[i].x, 1e-9);
    EXPECT_NEAR(up.path.points()[i].y, p.points()[i].y, 1e-9);
  }
  EXPECT_EQ(up.path.kinds(), p.kinds());
  EXPECT_EQ(ToUserPath(Path{}, ctm, false, &toks), Result::kNoCurrentPoint);
}

TEST(GfxUPath, MalformedUserPaths) {
  struct Case {
    const char* name;
    std::vector<double> nums;
    std::vector<uint8_t> ops;
    Result decode, build;
  };
  const Case cases[] = {
      {"no setbbox", {1, 1}, {1}, Result::kOk, Result::kTypeCheck},
      {"setbbox late", {1, 1, 0, 0, 9, 9}, {1, 0}, Result::kOk, Result::kTypeCheck},
      {"ucache late", {0, 0, 9, 9}, {0, 11}, Result::kOk, Result::kTypeCheck},
      {"outside the box", {0, 0, 9, 9, 1, 1, 10, 1}, {0, 1, 3}, Result::kOk, Result::kRangeCheck},
      {"inverted box", {9, 9, 0, 0}, {0}, Result::kOk, Result::kRangeCheck},
      {"rlineto first", {0, 0, 9, 9, 1, 1}, {0, 4}, Result::kOk, Result::kNoCurrentPoint},
      {"unknown operator", {0, 0, 9, 9}, {0, 12}, Result::kTypeCheck, Result::kOk},
      {"too few numbers", {0, 0, 9, 9, 1}, {0, 1}, Result::kTypeCheck, Result::kOk},
      {"numbers left over", {0, 0, 9, 9, 1}, {0}, Result::kTypeCheck, Result::kOk},
      {"repeat past the numbers", {0, 0, 9, 9, 1, 1}, {0, 32 + 200, 1}, Result::kTypeCheck, Result::kOk},
      {"arc within its box", {0, 0, 10, 10, 5, 5, 5, 0, 360}, {0, 7}, Result::kOk, Result::kOk},
  };
  for (const Case& c : cases) {
    std::vector<UPathToken> toks;
    EXPECT_EQ(DecodeEncodedUserPath(c.nums, c.ops.data(), c.ops.size(), &toks), c.decode) << c.name;
    if (c.decode != Result::kOk) continue;
    UserPath up;
    EXPECT_EQ(BuildUserPath(toks, Matrix{}, &up), c.build) << c.name;
  }
  // Operands without their operator, in the array form.
  std::vector<UPathToken> dangling{{false, UPathOp::kClosePath, 1}};
  UserPath up;
  EXPECT_EQ(BuildUserPath(dangling, Matrix{}, &up), Result::kTypeCheck);
}

TEST(GfxUPath, RandomBytesDecodeOrFailCleanly) {
  // Whatever the bytes, decoding gives numbers and a path or an error.
  std::mt19937 rng(99);
  for (int n = 0; n < 2000; ++n) {
    std::string bytes(4 + rng() % 40, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    bytes[0] = static_cast<char>(149);
    std::vector<double> nums;
    if (DecodeNumberString(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &nums) != Result::kOk)
      continue;
    std::vector<uint8_t> ops(rng() % 12);
    for (uint8_t& o : ops) o = static_cast<uint8_t>(rng() % 48);
    std::vector<UPathToken> toks;
    if (DecodeEncodedUserPath(nums, ops.data(), ops.size(), &toks) != Result::kOk) continue;
    UserPath up;
    BuildUserPath(toks, Matrix{}, &up);
  }
}

}  // namespace
}  // namespace vgx::gfx
