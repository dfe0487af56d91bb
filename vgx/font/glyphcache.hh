// glyphcache: glyphs already turned into device space, so that showing the
// same glyph of the same font at the same size again costs a lookup.
//
// An entry is keyed by the font (an id the caller gives each font), the
// linear part of the glyph-to-device matrix and the glyph, and holds the
// outline in device space relative to the glyph origin (so it serves any
// position), the advance in device space, and optionally a bitmap the
// painting side made from it.  A bitmap depends on where the origin falls
// within a pixel (the painting side rounds it to a few places) and on the
// flatness it was made with, so entries that hold one carry those in their
// key as well (`coverage` set).  The cache keeps to a budget of bytes by
// dropping the least recently used entries.
#ifndef VGX_FONT_GLYPHCACHE_HH
#define VGX_FONT_GLYPHCACHE_HH

#include <cstdint>

#include "font/fontmem.hh"
#include "font/outline.hh"

namespace vgx::font {

struct GlyphKey {
  std::uint64_t font = 0;
  double a = 1, b = 0, c = 0, d = 1;  // the matrix without its translation
  std::uint32_t glyph = 0;
  // For coverage entries: the origin's offset within its pixel and the
  // flatness the outline was scan converted with.
  bool coverage = false;
  bool smooth = false;  // coverage by area (anti-aliased) rather than pixels
  double phase_x = 0, phase_y = 0, flatness = 0;

  bool operator==(const GlyphKey&) const = default;
};

// A device-space bitmap: rows of stride bytes, whose layout (bits or
// coverage bytes) is the painter's; left/top place it from the origin.
struct GlyphBitmap {
  int width = 0, height = 0, stride = 0, left = 0, top = 0;
  Bytes bits;
};

struct CachedGlyph {
  GlyphKey key;
  PathBuffer path;     // device space, origin at (0, 0)
  Point advance;       // device space
  bool has_bitmap = false;
  GlyphBitmap bitmap;

  // The cache's links.
  CachedGlyph* chain = nullptr;
  CachedGlyph* newer = nullptr;
  CachedGlyph* older = nullptr;
  std::size_t charge = 0;
};

class GlyphCache {
 public:
  explicit GlyphCache(std::size_t budget_bytes) : budget_(budget_bytes) {}
  ~GlyphCache();
  GlyphCache(const GlyphCache&) = delete;
  GlyphCache& operator=(const GlyphCache&) = delete;

  // The entry for key, made the most recently used; null when absent.
  CachedGlyph* Find(const GlyphKey& key);
  // Stores a glyph (taking over path and, when given, bitmap) and returns
  // its entry, replacing one with the same key; older entries are dropped
  // while the cache is over budget (the new one stays even when it alone
  // is).  Null when memory runs out; path and bitmap are then released.
  // Entries handed out earlier may be gone after an Insert.
  CachedGlyph* Insert(const GlyphKey& key, PathBuffer&& path, Point advance, GlyphBitmap* bitmap = nullptr);
  // Drops every entry of a font (when the font goes away).
  void DropFont(std::uint64_t font);
  void Clear();

  std::size_t bytes() const { return bytes_; }
  std::size_t count() const { return count_; }
  std::size_t budget() const { return budget_; }
  void set_budget(std::size_t b);

 private:
  std::size_t Bucket(const GlyphKey& key) const;
  bool Grow();
  void Unlink(CachedGlyph* g);
  void Remove(CachedGlyph* g);
  void Trim(const CachedGlyph* keep);

  CachedGlyph** buckets_ = nullptr;
  std::size_t nbuckets_ = 0;
  std::size_t count_ = 0, bytes_ = 0, budget_;
  CachedGlyph* newest_ = nullptr;
  CachedGlyph* oldest_ = nullptr;
};

}  // namespace vgx::font

#endif  // VGX_FONT_GLYPHCACHE_HH
