// The glyph cache: keys, replay at any position, the budget and recency.
#include <gtest/gtest.h>

#include "font_test.hh"
#include "font/glyphcache.hh"

using namespace vgx::font;

namespace {

// Records a closed outline through three points, (0, 0), (size, 0) and (size, size). The replayed
// text in the first test depends on exactly these points.
PathBuffer Square(double size) {
  PathBuffer p;
  p.MoveTo({0, 0});
  p.LineTo({size, 0});
  p.LineTo({size, size});
  p.ClosePath();
  return p;
}

// Sets the font, the glyph and the diagonal of the matrix. The other fields keep their defaults,
// so a test that needs another matrix changes the key afterwards.
GlyphKey Key(std::uint64_t font, std::uint32_t glyph, double scale = 12) {
  GlyphKey k;
  k.font = font;
  k.a = k.d = scale;
  k.glyph = glyph;
  return k;
}

}  // namespace

TEST(GlyphCache, FindsWhatWasStoredByEveryPartOfTheKey) {
  GlyphCache cache(1 << 20);
  ASSERT_NE(cache.Insert(Key(1, 65), Square(5), {7, 0}), nullptr);
  CachedGlyph* g = cache.Find(Key(1, 65));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->advance.x, 7);
  vgx_font_test::TextSink at;
  // Replay adds the offset to each recorded point, so the stored corner (5, 5) comes out as 105
  // 205.
  g->path.Replay(at, 100, 200);
  EXPECT_EQ(at.text, "M 100 200 L 105 200 L 105 205 Z");

  GlyphKey other_matrix = Key(1, 65);
  other_matrix.b = 0.5;
  EXPECT_EQ(cache.Find(Key(2, 65)), nullptr);
  EXPECT_EQ(cache.Find(Key(1, 66)), nullptr);
  EXPECT_EQ(cache.Find(Key(1, 65, 13)), nullptr);
  EXPECT_EQ(cache.Find(other_matrix), nullptr);
  GlyphKey negative_zero = Key(1, 65);
  // -0.0 equals 0.0 but has different bits, so a key hashed or compared by its raw bytes would
  // miss the entry here.
  negative_zero.b = -0.0;
  EXPECT_NE(cache.Find(negative_zero), nullptr);

  // Storing the same key again replaces the entry.
  ASSERT_NE(cache.Insert(Key(1, 65), Square(6), {8, 0}), nullptr);
  EXPECT_EQ(cache.count(), 1u);
  EXPECT_EQ(cache.Find(Key(1, 65))->advance.x, 8);
}

TEST(GlyphCache, KeepsToItsBudgetDroppingTheLeastRecentlyUsed) {
  GlyphCache probe(1 << 20);
  probe.Insert(Key(1, 0), Square(1), {});
  // The size of one entry is measured, not assumed, so that the next cache has room for exactly
  // three.
  std::size_t one = probe.bytes();
  GlyphCache cache(one * 3);
  for (std::uint32_t i = 0; i < 3; i++) ASSERT_NE(cache.Insert(Key(1, i), Square(1), {}), nullptr);
  ASSERT_NE(cache.Find(Key(1, 0)), nullptr);  // 0 is now the most recent
  // The order from oldest is now 1, 2, 0, so storing a fourth entry pushes out 1.
  ASSERT_NE(cache.Insert(Key(1, 3), Square(1), {}), nullptr);
  EXPECT_EQ(cache.count(), 3u);
  EXPECT_NE(cache.Find(Key(1, 0)), nullptr);
  EXPECT_EQ(cache.Find(Key(1, 1)), nullptr);
  EXPECT_NE(cache.Find(Key(1, 2)), nullptr);
  EXPECT_LE(cache.bytes(), cache.budget());

  // A glyph bigger than the budget still stays, alone.
  GlyphBitmap big;
  big.width = big.height = big.stride = 100;
  ASSERT_TRUE(big.bits.Resize(10000));
  CachedGlyph* g = cache.Insert(Key(2, 9), Square(1), {}, &big);
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->has_bitmap);
  EXPECT_EQ(g->bitmap.bits.size(), 10000u);
  EXPECT_EQ(cache.count(), 1u);
  // Lowering the budget evicts at once, and also takes the lone oversized entry that Insert had
  // let stay.
  cache.set_budget(0);
  EXPECT_EQ(cache.count(), 0u);
  EXPECT_EQ(cache.bytes(), 0u);
}

TEST(GlyphCache, DropsAFontAndGrowsPastItsFirstTable) {
  GlyphCache cache(1 << 24);
  // Even glyphs go to font 1 and odd ones to font 2, 1000 each.
  for (std::uint32_t i = 0; i < 2000; i++) ASSERT_NE(cache.Insert(Key(1 + i % 2, i), Square(1), {}), nullptr);
  EXPECT_EQ(cache.count(), 2000u);
  for (std::uint32_t i = 0; i < 2000; i++) ASSERT_NE(cache.Find(Key(1 + i % 2, i)), nullptr) << i;
  cache.DropFont(1);
  EXPECT_EQ(cache.count(), 1000u);
  EXPECT_EQ(cache.Find(Key(1, 0)), nullptr);
  EXPECT_NE(cache.Find(Key(2, 1)), nullptr);
}

TEST(GlyphCache, ExhaustedMemoryStoresNothingAndLosesNothing) {
  GlyphCache cache(1 << 20);
  ASSERT_NE(cache.Insert(Key(1, 1), Square(1), {}), nullptr);
  // Built before the failure is armed, so the failing allocation falls in Insert and not in the
  // recording.
  PathBuffer square = Square(1);
  TestFailAllocation(1, true);
  CachedGlyph* g = cache.Insert(Key(1, 2), static_cast<PathBuffer&&>(square), {});
  TestFailAllocation(0);
  EXPECT_EQ(g, nullptr);
  EXPECT_EQ(cache.count(), 1u);
  EXPECT_NE(cache.Find(Key(1, 1)), nullptr);
  // A path whose recording ran out of memory says so.
  PathBuffer p;
  TestFailAllocation(1);
  p.MoveTo({0, 0});
  TestFailAllocation(0);
  // Allocation works again here, yet nothing is recorded: a failed path stays failed, so it can't
  // pass for one that merely lacks its start.
  p.LineTo({1, 1});
  EXPECT_TRUE(p.failed());
  EXPECT_TRUE(p.ops().empty());
}
