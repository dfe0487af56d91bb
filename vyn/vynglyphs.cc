// Glyph loading and glyph memory.
//
// Glyphs are rasterised with FreeType on demand, in batches of up to 256
// with one face lock and one size setting per batch: monochrome, 8-bit
// coverage, or sub-pixel (three coverage samples per pixel folded into one
// 32-bit pixel through a 3x3 filter).  Fonts drawn through Render upload
// the images into a server-side glyph set and keep only metrics; fonts drawn
// with core requests keep the images.  Every cached glyph is charged to its
// font and its display, and both budgets are enforced by dropping glyphs
// chosen at random in proportion to their size.  The character map caches
// code point to glyph index lookups in a per-font open-addressing table.
#include "vynint.hh"

#include <cstdio>
#include <cstring>

namespace vyn {
namespace {

constexpr std::size_t kScratchLocal = 4096;
constexpr int kFreeBatch = 1024;

// A scratch buffer: a local array for the usual small glyph, a heap block
// kept and reused across the batch once an image needs more.  A failed
// enlargement leaves no heap block, so the next glyph allocates afresh.
class VynglyphsScratch {
 public:
  VynglyphsScratch() = default;
  VynglyphsScratch(const VynglyphsScratch&) = delete;
  VynglyphsScratch& operator=(const VynglyphsScratch&) = delete;
  ~VynglyphsScratch() { Free(heap_); }

  unsigned char* get(std::size_t size) {
    if (size <= kScratchLocal) return local_;
    if (heap_ && size <= cap_) return heap_;
    Free(heap_);
    heap_ = static_cast<unsigned char*>(Malloc(size));
    cap_ = heap_ ? size : 0;
    return heap_;
  }

 private:
  unsigned char local_[kScratchLocal];
  unsigned char* heap_ = nullptr;
  std::size_t cap_ = 0;
};

// Reverses the bits of every byte: mono images go to a server that keeps
// bitmaps least significant bit first.
void vynglyphs_reverse_bits(unsigned char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; i++) {
    unsigned b = p[i];
    b = ((b & 0xf0) >> 4) | ((b & 0x0f) << 4);
    b = ((b & 0xcc) >> 2) | ((b & 0x33) << 2);
    b = ((b & 0xaa) >> 1) | ((b & 0x55) << 1);
    p[i] = static_cast<unsigned char>(b);
  }
}

void vynglyphs_print_art(const unsigned char* image, int stride, int rows, int pixels, bool antialias) {
  static constexpr char kShades[] = " .:;=+*#";
  for (int y = 0; y < rows; y++) {
    const unsigned char* row = image + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < pixels; x++) {
      if (antialias)
        std::putchar(kShades[row[x] / 32]);
      else
        std::putchar((row[x / 8] & (0x80 >> (x % 8))) ? '#' : ' ');
    }
    std::printf("|\n");
  }
  std::printf("\n");
}

// The sub-pixel loads' set-up: how much the outline is stretched and how
// the coverage samples of one output pixel are found.
struct VynglyphsSubpixel {
  int hmul = 1, vmul = 1;
  bool on = false;
  FT_Matrix scale{0x10000, 0, 0, 0x10000};
  const unsigned (*filter)[3] = kSubpixelFilter;
  const unsigned* red = kSubpixelFilter[0];
  const unsigned* green = kSubpixelFilter[1];
  const unsigned* blue = kSubpixelFilter[2];
  const unsigned* five_tap = nullptr;  // FreeType's default and light filters first run along the samples
};

VynglyphsSubpixel vynglyphs_subpixel(const VynFontInfo& fi) {
  VynglyphsSubpixel sp;
  if (!fi.antialias) return sp;
  if (fi.rgba == 1 || fi.rgba == 2) {
    sp.scale.xx = 0x30000;
    sp.hmul = 3;
  } else if (fi.rgba == 3 || fi.rgba == 4) {
    sp.scale.yy = 0x30000;
    sp.vmul = 3;
  } else {
    return sp;
  }
  sp.on = true;
  switch (fi.lcdFilter) {
    case kLcdNone:
      sp.filter = kLcdIdentity;
      break;
    case kLcdLegacy:
      sp.filter = kLcdLegacyFilter;
      break;
    case kLcdDefault:
    case kLcdLight:
      sp.filter = kLcdIdentity;
      sp.five_tap = kLcdFiveTap[fi.lcdFilter == kLcdLight];
      break;
    default:
      break;
  }
  sp.red = sp.filter[0];
  sp.green = sp.filter[1];
  sp.blue = sp.filter[2];
  if (fi.rgba == 2 || fi.rgba == 4) {  // bgr and vbgr: the rows swap channels
    sp.red = sp.filter[2];
    sp.blue = sp.filter[0];
  }
  return sp;
}

// The five-tap filters, in place over the samples of each line along the
// sub-pixel direction (rows of width samples, or columns of height
// samples), samples beyond the image counting as 0.
void vynglyphs_five_tap(const VynglyphsSubpixel& sp, unsigned char* coverage, int stride, int width, int height) {
  const bool rows = sp.hmul > 1;
  const int lines = rows ? height : width, samples = rows ? width * 3 : height * 3;
  const std::ptrdiff_t step = rows ? 1 : stride, next = rows ? stride : 1;
  for (int l = 0; l < lines; l++) {
    unsigned char* s = coverage + l * next;
    unsigned window[5] = {0, 0, 0, 0, 0};  // samples i - 2 .. i + 2
    for (int k = 0; k < 3 && k < samples; k++) window[2 + k] = s[k * step];
    for (int i = 0; i < samples; i++) {
      unsigned v = 0;
      for (int k = 0; k < 5; k++) v += sp.five_tap[k] * window[k];
      v >>= 8;
      for (int k = 0; k < 4; k++) window[k] = window[k + 1];
      window[4] = i + 3 < samples ? s[(i + 3) * step] : 0;
      s[i * step] = static_cast<unsigned char>(v > 255 ? 255 : v);
    }
  }
}

// Folds the coverage samples into 32-bit pixels, green << 24 | red << 16 |
// green << 8 | blue.  The three samples of pixel (u, v) start at byte u *
// hmul of coverage row v * vmul and are step bytes apart.
void vynglyphs_filter(const VynglyphsSubpixel& sp, const unsigned char* coverage, int stride, int width,
                      int height, CARD32* out) {
  const std::ptrdiff_t step = sp.hmul > 1 ? 1 : stride;
  for (int v = 0; v < height; v++) {
    const unsigned char* row = coverage + static_cast<std::ptrdiff_t>(v) * sp.vmul * stride;
    for (int u = 0; u < width; u++) {
      const unsigned char* s = row + u * sp.hmul;
      const unsigned s0 = s[0], s1 = s[step], s2 = s[2 * step];
      const uint32_t r = (sp.red[0] * s0 + sp.red[1] * s1 + sp.red[2] * s2) >> 16;
      const uint32_t g = (sp.green[0] * s0 + sp.green[1] * s1 + sp.green[2] * s2) >> 16;
      const uint32_t b = (sp.blue[0] * s0 + sp.blue[1] * s1 + sp.blue[2] * s2) >> 16;
      *out++ = g << 24 | r << 16 | g << 8 | b;
    }
  }
}

// Copies a 1-bit slot bitmap into the coverage buffer, clipped to the
// glyph's cell: for anti-aliased fonts each bit becomes 0xFF or 0x00,
// repeated hmul times across and vmul times down; for mono fonts the rows
// are copied as they are.
void vynglyphs_copy_bitmap(const FT_Bitmap& src, unsigned char* dst, int stride, int width, int height,
                           bool antialias, int hmul, int vmul) {
  const int rows = static_cast<int>(src.rows) < height ? static_cast<int>(src.rows) : height;
  const int pixels = static_cast<int>(src.width) < width ? static_cast<int>(src.width) : width;
  const unsigned char* s = src.buffer;
  for (int y = 0; y < rows; y++, s += src.pitch) {
    unsigned char* d = dst + static_cast<std::ptrdiff_t>(y) * stride * vmul;
    if (!antialias) {
      std::memcpy(d, s, static_cast<std::size_t>((pixels + 7) / 8));
      continue;
    }
    for (int x = 0; x < pixels; x++) {
      const unsigned char c = (s[x >> 3] & (0x80 >> (x & 7))) ? 0xFF : 0x00;
      for (int j = 0; j < vmul; j++) std::memset(d + static_cast<std::ptrdiff_t>(j) * stride + x * hmul, c, hmul);
    }
  }
}

// Scales a premultiplied BGRA bitmap to dw x dh 32-bit pixels (a << 24 |
// r << 16 | g << 8 | b, the bytes of BGRA on a little-endian host) by area
// sampling: each output pixel is the mean of the source area it covers,
// partly covered source pixels weighted by the part.  Premultiplied
// channels average to premultiplied channels, so no colour bleeds out of
// transparent pixels.  The same size is a plain copy.
void vynglyphs_scale_bgra(const FT_Bitmap& src, CARD32* out, int dw, int dh) {
  const int sw = static_cast<int>(src.width), sh = static_cast<int>(src.rows);
  auto pixel = [&](int x, int y) {
    const unsigned char* p = src.buffer + static_cast<std::ptrdiff_t>(y) * src.pitch + x * 4;
    return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[1]) << 8 | p[0];
  };
  if (sw == dw && sh == dh) {
    for (int y = 0; y < sh; y++)
      for (int x = 0; x < sw; x++) *out++ = pixel(x, y);
    return;
  }
  const double fx = static_cast<double>(sw) / dw, fy = static_cast<double>(sh) / dh;
  for (int v = 0; v < dh; v++) {
    const double y0 = v * fy, y1 = (v + 1) * fy;
    for (int u = 0; u < dw; u++) {
      const double x0 = u * fx, x1 = (u + 1) * fx;
      double sum[4] = {0, 0, 0, 0};
      for (int y = static_cast<int>(y0); y < sh && y < y1; y++) {
        const double wy = (y + 1 < y1 ? y + 1 : y1) - (y > y0 ? y : y0);
        for (int x = static_cast<int>(x0); x < sw && x < x1; x++) {
          const double w = wy * ((x + 1 < x1 ? x + 1 : x1) - (x > x0 ? x : x0));
          const uint32_t p = pixel(x, y);
          for (int k = 0; k < 4; k++) sum[k] += w * ((p >> (8 * k)) & 0xff);
        }
      }
      const double area = fx * fy;
      uint32_t c[4];
      for (int k = 0; k < 4; k++) {
        const double mean = sum[k] / area + 0.5;
        c[k] = mean >= 255 ? 255u : static_cast<uint32_t>(mean);
      }
      for (int k = 0; k < 3; k++)
        if (c[k] > c[3]) c[k] = c[3];
      *out++ = c[3] << 24 | c[2] << 16 | c[1] << 8 | c[0];
    }
  }
}

// Rounds a 26.6 or pixel distance scaled by a 16.16 factor to pixels.
int vynglyphs_scaled_pixels(FT_Pos v26_6, FT_Fixed scale) {
  const FT_Pos scaled = FT_MulFix(v26_6, scale);
  return static_cast<int>(scaled >= 0 ? (scaled + 32) >> 6 : -((-scaled + 32) >> 6));
}

// One glyph of a colour font: the strike's BGRA bitmap scaled to the size
// asked for, with metrics scaled alike.  The image (width * height 32-bit
// pixels) goes to scratch; false when the glyph has no colour bitmap or no
// room is left.
bool vynglyphs_load_color(FT_Face face, const VynFontRec* rec, unsigned index, VynglyphsScratch* scratch,
                          XGlyphInfo* m, CARD32** image) {
  const VynFontInfo& fi = rec->info;
  if (FT_Load_Glyph(face, index, (fi.loadFlags & ~FT_LOAD_NO_BITMAP) | FT_LOAD_COLOR) != 0) return false;
  const FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_BITMAP || slot->bitmap.pixel_mode != FT_PIXEL_MODE_BGRA) return false;
  const FT_Fixed scale = rec->colorScale;
  const FT_Bitmap& bm = slot->bitmap;
  int width = 0, height = 0;
  if (bm.width && bm.rows) {
    width = vynglyphs_scaled_pixels(static_cast<FT_Pos>(bm.width) * 64, scale);
    height = vynglyphs_scaled_pixels(static_cast<FT_Pos>(bm.rows) * 64, scale);
    if (width < 1) width = 1;
    if (height < 1) height = 1;
  }
  if (width > 0x7fff || height > 0x7fff) return false;
  m->width = static_cast<unsigned short>(width);
  m->height = static_cast<unsigned short>(height);
  m->x = static_cast<short>(-vynglyphs_scaled_pixels(static_cast<FT_Pos>(slot->bitmap_left) * 64, scale));
  m->y = static_cast<short>(vynglyphs_scaled_pixels(static_cast<FT_Pos>(slot->bitmap_top) * 64, scale));
  if (fi.spacing != kSpacingProportional) {
    m->xOff = static_cast<short>(rec->pub.maxAdvanceWidth);
    m->yOff = 0;
  } else {
    m->xOff = static_cast<short>(vynglyphs_scaled_pixels(slot->advance.x, scale));
    m->yOff = static_cast<short>(-vynglyphs_scaled_pixels(slot->advance.y, scale));
  }
  *image = reinterpret_cast<CARD32*>(scratch->get(static_cast<std::size_t>(width) * height * 4 + 4));
  if (!*image) return false;
  if (width && height) vynglyphs_scale_bgra(bm, *image, width, height);
  return true;
}

}  // namespace

void vynglyphs_free_record(VynGlyph* glyph) {
  Free(glyph->bitmap);
  Free(glyph);
  VynMemFree(kMemGlyph, static_cast<int>(kGlyphCharge));
}

extern "C" VYN_API Bool VynFontCheckGlyph(Display* dpy, VynFont* font, Bool needBitmaps, unsigned glyph, unsigned* missing,
                       int* nmissing) {
  VynFontRec* rec = Rec(font);
  if (glyph >= static_cast<unsigned>(rec->glyphCount)) return False;
  VynGlyph*& slot = rec->glyphs[glyph];
  if (!slot) {
    slot = static_cast<VynGlyph*>(Malloc(sizeof(VynGlyph)));
    if (!slot) return False;
    std::memset(slot, 0, sizeof *slot);
    VynMemAlloc(kMemGlyph, static_cast<int>(kGlyphCharge));
  } else if (!needBitmaps || slot->bytes != 0) {
    return False;
  }
  missing[(*nmissing)++] = glyph;
  if (*nmissing == kMaxMissing) {
    VynFontLoadGlyphs(dpy, font, needBitmaps, missing, kMaxMissing);
    *nmissing = 0;
  }
  return True;
}

extern "C" VYN_API void VynFontLoadGlyphs(Display* dpy, VynFont* font, Bool needBitmaps, const unsigned* glyphs, int n) {
  VynDisplayInfo* info = _VynDisplayInfoGet(dpy);
  if (!info) return;
  VynFontRec* rec = Rec(font);
  const VynFontInfo& fi = rec->info;
  FT_Face face = VynLockFace(font);
  if (!face) return;
  const FT_Matrix matrix{fi.xx, fi.xy, fi.yx, fi.yy};
  if (!_VynSetFace(fi.file, fi.xSize, fi.ySize, &matrix)) {
    VynUnlockFace(font);
    return;
  }
  const int debug = VynDebug();
  const VynglyphsSubpixel sp = vynglyphs_subpixel(fi);
  const bool antialias = fi.antialias;
  const bool vertical = (fi.loadFlags & FT_LOAD_VERTICAL_LAYOUT) != 0;
  VynglyphsScratch coverage_buf, subpixel_buf;

  for (int gi = 0; gi < n; gi++) {
    const unsigned index = glyphs[gi];
    VynGlyph* glyph = rec->glyphs[index];
    if (!glyph || glyph->bytes != 0) continue;
    if (debug & kDbgCache) _VynFontValidateMemory(dpy, font);

    if (rec->color) {
      // Colour glyphs are charged at their real size: four bytes a pixel,
      // and under Render the alpha copy beside them.
      CARD32* image = nullptr;
      if (!vynglyphs_load_color(face, rec, index, &coverage_buf, &glyph->metrics, &image)) continue;
      const int w = glyph->metrics.width, h = glyph->metrics.height;
      const std::size_t image_size = static_cast<std::size_t>(w) * h * 4;
      if (!needBitmaps && image_size > info->maxGlyphBytes / 100) continue;
      std::size_t charged = image_size;
      if (rec->glyphFormat) {
        const int alpha_stride = (w + 3) & ~3;
        const std::size_t alpha_size = static_cast<std::size_t>(alpha_stride) * h;
        unsigned char* alpha = subpixel_buf.get(alpha_size + 4);
        if (!alpha) continue;
        std::memset(alpha, 0, alpha_size);
        for (int v = 0; v < h; v++)
          for (int u = 0; u < w; u++)
            alpha[static_cast<std::ptrdiff_t>(v) * alpha_stride + u] =
                static_cast<unsigned char>(image[static_cast<std::ptrdiff_t>(v) * w + u] >> 24);
        if (!rec->glyphSet) rec->glyphSet = XRenderCreateGlyphSet(dpy, rec->glyphFormat);
        if (!rec->alphaSet) rec->alphaSet = XRenderCreateGlyphSet(dpy, rec->alphaFormat);
        if (ImageByteOrder(dpy) != VynNativeByteOrder()) VynSwapCARD32(image, w * h);
        const Glyph gid = index;
        XRenderAddGlyphs(dpy, rec->glyphSet, &gid, &glyph->metrics, 1, reinterpret_cast<const char*>(image),
                         static_cast<int>(image_size));
        XRenderAddGlyphs(dpy, rec->alphaSet, &gid, &glyph->metrics, 1, reinterpret_cast<const char*>(alpha),
                         static_cast<int>(alpha_size));
        charged += alpha_size;
      } else {
        glyph->bitmap = Malloc(image_size ? image_size : 1);
        if (glyph->bitmap) std::memcpy(glyph->bitmap, image, image_size);
      }
      glyph->bytes = charged + kGlyphCharge;
      rec->glyphBytes += glyph->bytes;
      info->glyphBytes += glyph->bytes;
      if (debug & kDbgCacheV) std::printf("Caching colour glyph 0x%x size %ld\n", index, glyph->bytes);
      continue;
    }

    FT_Error err = FT_Load_Glyph(face, index, fi.loadFlags);
    if (err && (fi.loadFlags & FT_LOAD_NO_BITMAP)) err = FT_Load_Glyph(face, index, fi.loadFlags & ~FT_LOAD_NO_BITMAP);
    if (err) continue;
    FT_GlyphSlot slot = face->glyph;
    const FT_Glyph_Metrics& gm = slot->metrics;

    // The image's box in 26.6, floored and ceiled to whole pixels.
    FT_Pos left, right, top, bottom;
    if (fi.transformed && slot->format != FT_GLYPH_FORMAT_BITMAP) {
      left = bottom = 0x7fffffff;
      right = top = -0x7fffffff;
      for (int i = 0; i < 2; i++) {
        for (int j = 0; j < 2; j++) {
          FT_Vector v{gm.horiBearingX + i * gm.width, gm.horiBearingY - j * gm.height};
          FT_Vector_Transform(&v, &matrix);
          if (debug & kDbgGlyph)
            std::printf("Trans %d %d: %d %d\n", i, j, static_cast<int>(v.x), static_cast<int>(v.y));
          if (v.x < left) left = v.x;
          if (v.x > right) right = v.x;
          if (v.y < bottom) bottom = v.y;
          if (v.y > top) top = v.y;
        }
      }
    } else {
      left = gm.horiBearingX;
      right = gm.horiBearingX + gm.width;
      top = gm.horiBearingY;
      bottom = gm.horiBearingY - gm.height;
    }
    left &= ~63;
    bottom &= ~63;
    right = (right + 63) & ~63;
    top = (top + 63) & ~63;
    if (sp.five_tap && (right > left || top > bottom)) {
      // The filter spreads ink up to two samples out: a pixel more on each
      // side along the sub-pixel direction.
      if (sp.hmul > 1) {
        left -= 64;
        right += 64;
      } else {
        bottom -= 64;
        top += 64;
      }
    }
    int width = static_cast<int>((right - left) >> 6);
    int height = static_cast<int>((top - bottom) >> 6);

    // Cells of fixed-width fonts: a glyph sticking out of its cell moves
    // back into it (never past its own origin) and is cut to the cell.
    const int cell = font->maxAdvanceWidth;
    if (fi.spacing != kSpacingProportional && !fi.transformed) {
      if (vertical) {
        if ((bottom >> 6) > cell) {
          FT_Pos adjust = bottom - static_cast<FT_Pos>(cell) * 64;
          if (adjust > top) adjust = top;
          top -= adjust;
          bottom -= adjust;
          height = cell;
        }
      } else if ((right >> 6) > cell) {
        FT_Pos adjust = right - static_cast<FT_Pos>(cell) * 64;
        if (adjust > left) adjust = left;
        left -= adjust;
        right -= adjust;
        width = cell;
      }
    }

    const int stride = antialias ? (width * sp.hmul + 3) & ~3 : ((width + 31) & ~31) / 8;
    const std::size_t size = static_cast<std::size_t>(stride) * height * sp.vmul;

    XGlyphInfo& m = glyph->metrics;
    m.width = static_cast<unsigned short>(width);
    m.height = static_cast<unsigned short>(height);
    m.x = static_cast<short>(-(left >> 6));
    m.y = static_cast<short>(top >> 6);
    if (fi.spacing != kSpacingProportional && fi.transformed) {
      const FT_Pos adv = face->size->metrics.max_advance;
      FT_Vector v = vertical ? FT_Vector{0, -adv} : FT_Vector{adv, 0};
      FT_Vector_Transform(&v, &matrix);
      m.xOff = static_cast<short>(v.x >> 6);
      m.yOff = static_cast<short>(-(v.y >> 6));
    } else if (fi.spacing != kSpacingProportional) {
      m.xOff = static_cast<short>(vertical ? 0 : cell);
      m.yOff = static_cast<short>(vertical ? -cell : 0);
    } else {
      m.xOff = static_cast<short>((slot->advance.x + 32) >> 6);
      m.yOff = static_cast<short>(-((slot->advance.y + 32) >> 6));
    }

    // Measuring alone does not rasterise images above 1% of the display's
    // budget.
    if (!needBitmaps && size > info->maxGlyphBytes / 100) continue;

    unsigned char* coverage = coverage_buf.get(size);
    if (!coverage) continue;
    std::memset(coverage, 0, size);

    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      if (size) {
        FT_Bitmap bm{};
        bm.rows = static_cast<unsigned>(height * sp.vmul);
        bm.width = static_cast<unsigned>(width * sp.hmul);
        bm.pitch = stride;
        bm.buffer = coverage;
        bm.num_grays = 256;
        bm.pixel_mode = antialias ? FT_PIXEL_MODE_GRAY : FT_PIXEL_MODE_MONO;
        FT_Outline* outline = &slot->outline;
        if (sp.on) FT_Outline_Transform(outline, &sp.scale);
        FT_Outline_Translate(outline, -left * sp.hmul, -bottom * sp.vmul);
        FT_Outline_Get_Bitmap(globals.ft_library, outline, &bm);
      }
    } else if (slot->format == FT_GLYPH_FORMAT_BITMAP && slot->bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
      vynglyphs_copy_bitmap(slot->bitmap, coverage, stride, width, height, antialias, sp.hmul, sp.vmul);
    } else {
      if (debug & kDbgGlyph) std::printf("glyph %d is not in a usable format\n", static_cast<int>(index));
      continue;
    }

    if (debug & kDbgGlyph) {
      std::printf("glyph %d:\n", static_cast<int>(index));
      std::printf(" xywh (%d %d %d %d), trans (%d %d %d %d) wh (%d %d)\n", static_cast<int>(gm.horiBearingX),
                  static_cast<int>(gm.horiBearingY), static_cast<int>(gm.width), static_cast<int>(gm.height),
                  static_cast<int>(left), static_cast<int>(right), static_cast<int>(top), static_cast<int>(bottom),
                  width, height);
      if (debug & kDbgGlyphV) vynglyphs_print_art(coverage, stride, height * sp.vmul, width * sp.hmul, antialias);
    }

    unsigned char* image = coverage;
    std::size_t image_size = size;
    if (sp.on) {
      image_size = static_cast<std::size_t>(width) * height * 4;
      image = subpixel_buf.get(image_size);
      if (!image) continue;
      if (sp.five_tap) vynglyphs_five_tap(sp, coverage, stride, width, height);
      vynglyphs_filter(sp, coverage, stride, width, height, reinterpret_cast<CARD32*>(image));
    }
    glyph->bytes = image_size + kGlyphCharge;

    if (rec->glyphFormat) {
      if (!rec->glyphSet) rec->glyphSet = XRenderCreateGlyphSet(dpy, rec->glyphFormat);
      if (!antialias && BitmapBitOrder(dpy) != MSBFirst) vynglyphs_reverse_bits(image, image_size);
      if (sp.on && ImageByteOrder(dpy) != VynNativeByteOrder())
        VynSwapCARD32(reinterpret_cast<CARD32*>(image), static_cast<int>(image_size / 4));
      const Glyph gid = index;
      XRenderAddGlyphs(dpy, rec->glyphSet, &gid, &glyph->metrics, 1, reinterpret_cast<const char*>(image),
                       static_cast<int>(image_size));
    } else {
      // Without room for the copy the glyph draws nothing but is still
      // charged, so it is not rendered again on every call.
      glyph->bitmap = Malloc(image_size);
      if (glyph->bitmap) std::memcpy(glyph->bitmap, image, image_size);
    }

    rec->glyphBytes += glyph->bytes;
    info->glyphBytes += glyph->bytes;
    if (debug & kDbgCache) _VynFontValidateMemory(dpy, font);
    if (debug & kDbgCacheV) std::printf("Caching glyph 0x%x size %ld\n", index, glyph->bytes);
  }
  VynUnlockFace(font);
}

extern "C" VYN_API void VynFontUnloadGlyphs(Display* dpy, VynFont* font, const unsigned* glyphs, int n) {
  VynFontRec* rec = Rec(font);
  VynDisplayInfo* info = _VynDisplayInfoGet(dpy);
  Glyph queue[kFreeBatch];
  int queued = 0;
  for (int i = 0; i < n; i++) {
    const unsigned index = glyphs[i];
    if (index >= static_cast<unsigned>(rec->glyphCount)) continue;
    VynGlyph* glyph = rec->glyphs[index];
    if (!glyph) continue;
    if (glyph->bytes) {
      if (rec->glyphFormat && rec->glyphSet) {
        queue[queued++] = index;
        if (queued == kFreeBatch) {
          XRenderFreeGlyphs(dpy, rec->glyphSet, queue, queued);
          if (rec->alphaSet) XRenderFreeGlyphs(dpy, rec->alphaSet, queue, queued);
          queued = 0;
        }
      }
      rec->glyphBytes -= glyph->bytes;
      if (info) info->glyphBytes -= glyph->bytes;
    }
    vynglyphs_free_record(glyph);
    rec->glyphs[index] = nullptr;
  }
  if (queued) {
    XRenderFreeGlyphs(dpy, rec->glyphSet, queue, queued);
    if (rec->alphaSet) XRenderFreeGlyphs(dpy, rec->alphaSet, queue, queued);
  }
}

void _VynFontUncacheGlyph(Display* dpy, VynFont* font) {
  VynFontRec* rec = Rec(font);
  if (rec->glyphBytes == 0) return;
  unsigned long p = 0;
  if (rec->freeGlyphsOk) {
    p = Random() % rec->glyphBytes;
  } else if (rec->glyphSet) {
    // The server cannot free single glyphs: the whole set goes, and the
    // next upload makes a new one.
    XRenderFreeGlyphSet(dpy, rec->glyphSet);
    rec->glyphSet = 0;
    if (rec->alphaSet) XRenderFreeGlyphSet(dpy, rec->alphaSet);
    rec->alphaSet = 0;
  }
  const int debug = VynDebug();
  if (debug & kDbgCache) _VynFontValidateMemory(dpy, font);
  for (int i = 0; i < rec->glyphCount; i++) {
    VynGlyph* glyph = rec->glyphs[i];
    if (!glyph) continue;
    if (glyph->bytes > p) {
      if (debug & kDbgCacheV) std::printf("Uncaching glyph 0x%x size %ld\n", i, glyph->bytes);
      const unsigned index = static_cast<unsigned>(i);
      VynFontUnloadGlyphs(dpy, font, &index, 1);
      if (rec->freeGlyphsOk) break;
    } else {
      p -= glyph->bytes;
    }
  }
  if (debug & kDbgCache) _VynFontValidateMemory(dpy, font);
}

void _VynFontManageMemory(Display* dpy, VynFont* font) {
  VynFontRec* rec = Rec(font);
  if (rec->maxGlyphBytes) {
    if ((VynDebug() & kDbgCache) && rec->glyphBytes > rec->maxGlyphBytes)
      std::printf("Reduce memory for font 0x%lx from %ld to %ld\n",
                  rec->glyphSet ? static_cast<unsigned long>(rec->glyphSet) : reinterpret_cast<unsigned long>(font),
                  rec->glyphBytes, rec->maxGlyphBytes);
    while (rec->glyphBytes > rec->maxGlyphBytes) {
      const unsigned long before = rec->glyphBytes;
      _VynFontUncacheGlyph(dpy, font);
      if (rec->glyphBytes == before) break;  // the counters disagree; the check reports it
    }
  }
  _VynDisplayManageMemory(dpy);
}

void _VynFontValidateMemory(Display*, VynFont* font) {
  const VynFontRec* rec = Rec(font);
  unsigned long sum = 0;
  for (int i = 0; i < rec->glyphCount; i++)
    if (rec->glyphs[i]) sum += rec->glyphs[i]->bytes;
  if (sum != rec->glyphBytes)
    std::printf("Font glyph cache incorrect has %ld bytes, should have %ld\n", rec->glyphBytes, sum);
}

extern "C" VYN_API Bool VynCharExists(Display*, VynFont* font, uint32_t ucs4) {
  return font->charset && ZtCharSetHasChar(font->charset, ucs4) ? True : False;
}

extern "C" VYN_API unsigned VynCharIndex(Display* dpy, VynFont* font, uint32_t ucs4) {
  VynFontRec* rec = Rec(font);
  if (rec->charMapSize == 0) return 0;
  unsigned e = ucs4 % rec->charMapSize;
  unsigned step = 0;
  while (rec->charMap[e].ucs4 != ucs4) {
    if (rec->charMap[e].ucs4 == 0xFFFFFFFFu) {
      if (!VynCharExists(dpy, font, ucs4)) return 0;
      FT_Face face = VynLockFace(font);
      if (!face) return 0;
      rec->charMap[e] = VynCharMapEntry{ucs4, ZtFreeTypeCharIndex(face, ucs4)};
      VynUnlockFace(font);
      break;
    }
    if (!step) {
      step = ucs4 % rec->charMapStep;
      if (!step) step = 1;
    }
    e += step;
    if (e >= rec->charMapSize) e -= rec->charMapSize;
  }
  return rec->charMap[e].glyph;
}

}  // namespace vyn
