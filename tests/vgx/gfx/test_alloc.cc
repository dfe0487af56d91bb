// Exhausted memory: the painting calls fail with kVMError (never a crash or
// a leak, which the sanitizer build checks) when the 1st, 2nd, 3rd ...
// allocation of the call fails, until the call succeeds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "gfx/image.hh"
#include "gfx/paint.hh"
#include "gfx/shading.hh"
#include "gfx_test_util.hh"

namespace {

// Armed: the allocation numbered g_fail_at (from 1) fails.
long g_fail_at = 0;
long g_count = 0;

}  // namespace

void* operator new(size_t n) {
  if (g_fail_at > 0 && ++g_count == g_fail_at) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// The replacement new above takes its memory from malloc, so free is the
// matching release; the compiler cannot see that pairing.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace vgx::gfx {
namespace {

// Runs fn with the k-th allocation failing, k = 1, 2, ..., until it
// succeeds; every failure must be kVMError.  Returns the failures seen.
template <typename Fn>
int Sweep(Fn fn) {
  for (long k = 1; k < 100000; ++k) {
    g_count = 0;
    g_fail_at = k;
    const Result r = fn();
    const bool hit = g_count >= k;
    g_fail_at = 0;
    if (!hit) {
      EXPECT_EQ(r, Result::kOk);
      return static_cast<int>(k - 1);
    }
    EXPECT_EQ(r, Result::kVMError) << "allocation " << k;
  }
  ADD_FAILURE() << "never succeeded";
  return -1;
}

GState State() {
  GState gs;
  gs.target.colorinfo = ColorInfo::FromArray({255, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Arc(gs.path, Matrix{}, 10, 10, 6, 0, 360);
  gs.path.ClosePath();
  gs.stroke.width = 2;
  gs.stroke.dash = {3, 1};
  return gs;
}

TEST(GfxAlloc, PaintingFailsCleanly) {
  test::RasterCanvas canvas(24, 24);
  GState gs = State();
  EXPECT_GT(Sweep([&] { return FillPath(canvas, gs, FillRule::kEvenOdd); }), 0);
  EXPECT_GT(Sweep([&] { return StrokePath(canvas, gs); }), 0);
  Clip clip;
  EXPECT_GT(Sweep([&] {
    clip = Clip{};
    return ClipTo(clip, gs.path, FillRule::kNonZero, 1, canvas.Bounds());
  }), 0);
  gs.clip = clip;
  EXPECT_GT(Sweep([&] { return FillPath(canvas, gs, FillRule::kNonZero); }), 0);

  ImageParams p;
  p.width = p.height = 4;
  p.components = 3;
  p.space = ColorSpace::Device(SpaceFamily::kRGB);
  p.matrix = Matrix{0.2, 0.1, -0.1, 0.2, 0, 0};
  std::unique_ptr<Image> img;
  EXPECT_GT(Sweep([&] {
    Result r;
    img = Image::Create(p, &r);
    return r;
  }), 0);
  const uint8_t data[48] = {1, 2, 3};
  img->Feed(data, sizeof data);
  EXPECT_GT(Sweep([&] { return img->Paint(canvas, gs); }), 0);

  // A state copy is null, not a crash, when memory runs out.
  void* copy = nullptr;
  EXPECT_GT(Sweep([&] {
    copy = NewGStateCopy(&gs);
    return copy ? Result::kOk : Result::kVMError;
  }), 0);
  EXPECT_EQ(static_cast<GState*>(copy)->path, gs.path);
  DeleteGState(copy);

  Shading sh;
  sh.type = 2;
  sh.space = ColorSpace::Device(SpaceFamily::kGray);
  Function f;
  f.domain = {0, 1};
  sh.functions = {f};
  sh.coords = {0, 0, 24, 0};
  EXPECT_GT(Sweep([&] { return PaintShading(canvas, gs, sh, Matrix{}); }), 0);
}

}  // namespace
}  // namespace vgx::gfx
