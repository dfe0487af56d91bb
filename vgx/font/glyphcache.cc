// glyphcache: a chained hash table over a recency list.
#include "font/glyphcache.hh"

#include <cstring>

namespace vgx::font {

namespace {

// Hashing and comparing both use these bits, so keys that compare equal share a bucket. A NaN with
// the same bits also matches itself, which == would deny.
std::uint64_t glyphcache_bits(double v) {
  if (v == 0) v = 0;  // -0 and 0 are the same matrix
  std::uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

std::uint64_t glyphcache_mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h;
}

}  // namespace

GlyphCache::~GlyphCache() {
  // Remove walks the hash chains, so the entries must go before the bucket array does.
  Clear();
  Free(buckets_);
}

std::size_t GlyphCache::Bucket(const GlyphKey& key) const {
  std::uint64_t h = key.font * 0xFF51AFD7ED558CCDull;
  h = glyphcache_mix(h, glyphcache_bits(key.a));
  h = glyphcache_mix(h, glyphcache_bits(key.b));
  h = glyphcache_mix(h, glyphcache_bits(key.c));
  h = glyphcache_mix(h, glyphcache_bits(key.d));
  h = glyphcache_mix(h, key.glyph);
  // Fields that glyphcache_same ignores for outline entries must stay out of the hash too, or
  // equal keys could land in different buckets.
  if (key.coverage) {
    h = glyphcache_mix(h, glyphcache_bits(key.phase_x));
    h = glyphcache_mix(h, glyphcache_bits(key.phase_y));
    h = glyphcache_mix(h, glyphcache_bits(key.flatness));
    h = glyphcache_mix(h, key.smooth ? 1 : 0);
  }
  // Spread every bit over the low ones the table uses: numbers with short
  // binary fractions (the places within a pixel) differ only in their
  // high bits.
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  // The mask works as a remainder because the table size is a power of two, 256 and then doubled.
  // The table must exist by now.
  return static_cast<std::size_t>(h) & (nbuckets_ - 1);
}

static bool glyphcache_same(const GlyphKey& x, const GlyphKey& y) {
  return x.font == y.font && x.glyph == y.glyph && glyphcache_bits(x.a) == glyphcache_bits(y.a) &&
         glyphcache_bits(x.b) == glyphcache_bits(y.b) && glyphcache_bits(x.c) == glyphcache_bits(y.c) &&
         glyphcache_bits(x.d) == glyphcache_bits(y.d) && x.coverage == y.coverage &&
         (!x.coverage || (glyphcache_bits(x.phase_x) == glyphcache_bits(y.phase_x) &&
                          glyphcache_bits(x.phase_y) == glyphcache_bits(y.phase_y) &&
                          glyphcache_bits(x.flatness) == glyphcache_bits(y.flatness) && x.smooth == y.smooth));
}

CachedGlyph* GlyphCache::Find(const GlyphKey& key) {
  if (!nbuckets_) return nullptr;
  for (CachedGlyph* g = buckets_[Bucket(key)]; g; g = g->chain) {
    if (!glyphcache_same(g->key, key)) continue;
    if (g != newest_) {
      // An entry that is not the newest implies that newest_ is set, and unlinking it leaves
      // newest_ alone, so the relinking needs no null checks.
      Unlink(g);
      g->older = newest_;
      newest_->newer = g;
      newest_ = g;
    }
    return g;
  }
  return nullptr;
}

bool GlyphCache::Grow() {
  std::size_t n = nbuckets_ ? nbuckets_ * 2 : 256;
  auto** b = static_cast<CachedGlyph**>(Malloc(n * sizeof(CachedGlyph*)));
  if (!b) return false;
  std::memset(b, 0, n * sizeof(CachedGlyph*));
  CachedGlyph** old = buckets_;
  std::size_t oldn = nbuckets_;
  // The new size must be in place before rehashing, since Bucket reads it. A failed allocation
  // above leaves the old table in use.
  buckets_ = b;
  nbuckets_ = n;
  for (std::size_t i = 0; i < oldn; i++) {
    for (CachedGlyph* g = old[i]; g;) {
      CachedGlyph* next = g->chain;
      std::size_t k = Bucket(g->key);
      g->chain = buckets_[k];
      buckets_[k] = g;
      g = next;
    }
  }
  Free(old);
  return true;
}

// Takes g out of the recency list (not the hash chain).
void GlyphCache::Unlink(CachedGlyph* g) {
  if (g->newer) g->newer->older = g->older; else newest_ = g->older;
  if (g->older) g->older->newer = g->newer; else oldest_ = g->newer;
  g->newer = g->older = nullptr;
}

void GlyphCache::Remove(CachedGlyph* g) {
  // The walk has no end test: g must be in the table with the key it was inserted under. Changing
  // the key of a stored entry would break this.
  CachedGlyph** link = &buckets_[Bucket(g->key)];
  while (*link != g) link = &(*link)->chain;
  *link = g->chain;
  Unlink(g);
  count_--;
  // The charge recorded at insertion is subtracted, so the total stays right even if the entry's
  // contents have changed size since.
  bytes_ -= g->charge;
  Delete(g);
}

// The new entry is the newest, so reaching it as the oldest means that it is alone and trimming
// stops. With null the cache may empty completely.
void GlyphCache::Trim(const CachedGlyph* keep) {
  while (bytes_ > budget_ && oldest_ && oldest_ != keep) Remove(oldest_);
}

CachedGlyph* GlyphCache::Insert(const GlyphKey& key, PathBuffer&& path, Point advance, GlyphBitmap* bitmap) {
  // Keeps at most one entry per bucket on average: the 257th entry doubles 256 buckets to 512.
  if ((count_ + 1 > nbuckets_ && !Grow()) || nbuckets_ == 0) {
    path.Clear();
    if (bitmap) bitmap->bits.Clear();
    return nullptr;
  }
  CachedGlyph* g = New<CachedGlyph>();
  if (!g) {
    path.Clear();
    if (bitmap) bitmap->bits.Clear();
    return nullptr;
  }
  // The old entry goes only after the allocations have succeeded, so running out of memory leaves
  // it in place.
  if (CachedGlyph* old = Find(key)) Remove(old);
  g->key = key;
  g->path = static_cast<PathBuffer&&>(path);
  g->advance = advance;
  if (bitmap) {
    g->has_bitmap = true;
    g->bitmap.width = bitmap->width;
    g->bitmap.height = bitmap->height;
    g->bitmap.stride = bitmap->stride;
    g->bitmap.left = bitmap->left;
    g->bitmap.top = bitmap->top;
    g->bitmap.bits = static_cast<Bytes&&>(bitmap->bits);
  }
  g->charge = sizeof(CachedGlyph) + g->path.bytes() + g->bitmap.bits.size();
  std::size_t k = Bucket(key);
  g->chain = buckets_[k];
  buckets_[k] = g;
  g->older = newest_;
  if (newest_) newest_->newer = g; else oldest_ = g;
  newest_ = g;
  count_++;
  bytes_ += g->charge;
  Trim(g);
  return g;
}

void GlyphCache::DropFont(std::uint64_t font) {
  for (CachedGlyph* g = oldest_; g;) {
    // Remove deletes g, so its neighbour is read first.
    CachedGlyph* next = g->newer;
    if (g->key.font == font) Remove(g);
    g = next;
  }
}

void GlyphCache::Clear() {
  while (oldest_) Remove(oldest_);
}

void GlyphCache::set_budget(std::size_t b) {
  budget_ = b;
  Trim(nullptr);
}

}  // namespace vgx::font
