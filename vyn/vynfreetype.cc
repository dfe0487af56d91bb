// Font files, faces and font objects.
//
// Three layers stand under a VynFont.  The font-file table holds one record
// per (file name, face index) for the whole process; it owns the FreeType
// face, opens it when first locked, remembers the size and matrix last set
// on it so that fonts sharing a face pay for FreeType calls only when they
// alternate, and closes idle faces at random once more than
// VynMaxFreeTypeFiles of them are open.  The font info distils a matched
// pattern into a fixed record with a hash, so that two requests that would
// render identically are recognised as one font.  Fonts themselves are
// shared per display and reference counted; idle fonts stay open with their
// glyphs until the display's budget of idle fonts is exceeded.
#include "vynint.hh"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace vyn {
namespace {

constexpr FT_Fixed kFixedOne = 0x10000;

// The largest glyph size a font may ask for, in pixels, along either axis
// and after the matrix.  Font names come from users and configuration
// files; beyond this a single glyph would need hundreds of megabytes, and
// its metrics would no longer fit the 16-bit fields of the protocol.
constexpr double kMaxPixelSize = 16384;

// A pixel size as 26.6 fixed point, when it is a number from 1/64 of a pixel
// to the largest size; false for anything else (NaN, infinities, zero,
// negative or huge values), which the font refuses.
bool vynft_size_26_6(double pixels, int32_t* out) {
  if (!(pixels >= 1.0 / 64 && pixels <= kMaxPixelSize)) return false;
  *out = static_cast<int32_t>(pixels * 64);
  return true;
}

// A matrix coefficient as 16.16 fixed point, when it is finite and scales
// the largest of the font's sizes (26.6) to no more than the largest size.
bool vynft_coefficient_16_16(double c, int32_t largest_size, int32_t* out) {
  if (!(c >= -kMaxPixelSize && c <= kMaxPixelSize)) return false;
  if (std::fabs(c) * largest_size > kMaxPixelSize * 64) return false;
  *out = static_cast<int32_t>(c * 65536);
  return true;
}

int vynft_file_alloc_size(const VynFtFile* file) {
  return static_cast<int>(sizeof(VynFtFile) + (file->path ? std::strlen(file->path) + 1 : 0));
}

void vynft_close_face(VynFtFile* file) {
  if (!file->face) return;
  FT_Done_Face(file->face);
  file->face = nullptr;
}

// Reads one optional boolean of the pattern: the default when absent,
// false from the whole fill when present with another type.
bool vynft_get_bool(const ZtPattern* p, const char* object, ZtBool def, ZtBool* out) {
  const ZtResult r = ZtPatternGetBool(p, object, 0, out);
  if (r == ZtResultMatch) return true;
  if (r != ZtResultNoMatch) return false;
  *out = def;
  return true;
}

bool vynft_get_int(const ZtPattern* p, const char* object, int def, int* out) {
  const ZtResult r = ZtPatternGetInteger(p, object, 0, out);
  if (r == ZtResultMatch) return true;
  if (r != ZtResultNoMatch) return false;
  *out = def;
  return true;
}

// The Render format of a font's glyph images; null when the server has
// none of the kind.
XRenderPictFormat* vynft_glyph_format(Display* dpy, bool antialias, int rgba) {
  XRenderPictFormat templ{};
  unsigned long mask = PictFormatType | PictFormatDepth | PictFormatAlpha | PictFormatAlphaMask;
  templ.type = PictTypeDirect;
  if (antialias && rgba >= 1 && rgba <= 4) {
    templ.depth = 32;
    templ.direct.alpha = 24;
    templ.direct.red = 16;
    templ.direct.green = 8;
    templ.direct.blue = 0;
    templ.direct.alphaMask = templ.direct.redMask = templ.direct.greenMask = templ.direct.blueMask = 0xff;
    mask |= PictFormatRed | PictFormatRedMask | PictFormatGreen | PictFormatGreenMask | PictFormatBlue |
            PictFormatBlueMask;
  } else if (antialias) {
    templ.depth = 8;
    templ.direct.alpha = 0;
    templ.direct.alphaMask = 0xff;
  } else {
    templ.depth = 1;
    templ.direct.alpha = 0;
    templ.direct.alphaMask = 1;
  }
  return XRenderFindFormat(dpy, mask, &templ, 0);
}

void vynft_unlink_font(VynDisplayInfo* info, VynFont* font) {
  for (VynFont** p = &info->fonts; *p; p = &Rec(*p)->nextFont) {
    if (*p == font) {
      *p = Rec(font)->nextFont;
      break;
    }
  }
  VynFont** bucket = &info->fontBuckets[Rec(font)->info.hash % kFontBuckets];
  for (VynFont** p = bucket; *p; p = &Rec(*p)->hashNext) {
    if (*p == font) {
      *p = Rec(font)->hashNext;
      break;
    }
  }
}

}  // namespace

// ---- FreeType and the font-file table -------------------------------------

extern "C" VYN_API Bool VynInitFtLibrary(void) {
  if (globals.ft_library) return True;
  if (FT_Init_FreeType(&globals.ft_library) != 0) {
    globals.ft_library = nullptr;
    return False;
  }
  return True;
}

void _VynLockError(const char* reason) { std::fprintf(stderr, "Vyn: locking error %s\n", reason); }

VynFtFile* _VynGetFile(const char* path, int faceIndex) {
  if (!VynInitFtLibrary()) return nullptr;
  for (VynFtFile* f = globals.ft_files; f; f = f->next) {
    if (f->faceIndex == faceIndex && std::strcmp(f->path, path) == 0) {
      f->refCount++;
      if (VynDebug() & kDbgFiles)
        std::printf("FontFile %s/%d matches existing (%d)\n", path, faceIndex, f->refCount);
      return f;
    }
  }
  const std::size_t len = std::strlen(path);
  auto* f = static_cast<VynFtFile*>(Malloc(sizeof(VynFtFile) + len + 1));
  if (!f) return nullptr;
  std::memset(f, 0, sizeof *f);
  f->path = reinterpret_cast<char*>(f + 1);
  std::memcpy(f->path, path, len + 1);
  VynMemAlloc(kMemFile, vynft_file_alloc_size(f));
  if (VynDebug() & kDbgFiles) std::printf("FontFile %s/%d matches new\n", path, faceIndex);
  f->refCount = 1;
  f->faceIndex = faceIndex;
  f->next = globals.ft_files;
  globals.ft_files = f;
  return f;
}

VynFtFile* _VynGetFaceFile(FT_Face face) {
  auto* f = static_cast<VynFtFile*>(Malloc(sizeof(VynFtFile)));
  if (!f) return nullptr;
  std::memset(f, 0, sizeof *f);
  VynMemAlloc(kMemFile, vynft_file_alloc_size(f));
  f->refCount = 1;
  f->face = face;
  return f;
}

FT_Face _VynLockFile(VynFtFile* file) {
  file->lockCount++;
  if (!file->face) {
    if (VynDebug() & kDbgFiles) std::printf("Loading file %s/%d\n", file->path, file->faceIndex);
    if (FT_New_Face(globals.ft_library, file->path, file->faceIndex, &file->face) != 0) {
      file->face = nullptr;
      file->lockCount--;
    }
    // A fresh face has neither size nor matrix: the next _VynSetFace sets
    // both.
    file->xSize = file->ySize = 0;
    file->matrix = FT_Matrix{0, 0, 0, 0};
    _VynUncacheFiles();
  }
  return file->face;
}

void _VynUnlockFile(VynFtFile* file) {
  if (--file->lockCount < 0) _VynLockError("too many file unlocks");
}

int _VynNearestStrike(FT_Face face, FT_F26Dot6 ySize) {
  int best = -1;
  FT_Pos best_distance = 0;
  for (int i = 0; i < face->num_fixed_sizes; i++) {
    const FT_Pos ppem = face->available_sizes[i].y_ppem;
    const FT_Pos distance = ppem > ySize ? ppem - ySize : ySize - ppem;
    if (best < 0 || distance < best_distance ||
        (distance == best_distance && ppem > face->available_sizes[best].y_ppem)) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

// A bitmap-only face has only its strikes: a size none of them has exactly
// opens the nearest one (colour glyphs are then scaled to the size asked
// for as they load).
Bool _VynSetFace(VynFtFile* file, FT_F26Dot6 xSize, FT_F26Dot6 ySize, const FT_Matrix* matrix) {
  if (xSize != file->xSize || ySize != file->ySize) {
    if (VynDebug() & kDbgGlyph)
      std::printf("Set face size to %dx%d (%dx%d)\n", static_cast<int>(xSize >> 6), static_cast<int>(ySize >> 6),
                  static_cast<int>(xSize), static_cast<int>(ySize));
    if (FT_Set_Char_Size(file->face, xSize, ySize, 0, 0) != 0) {
      const int strike = FT_IS_SCALABLE(file->face) ? -1 : _VynNearestStrike(file->face, ySize);
      if (strike < 0 || FT_Select_Size(file->face, strike) != 0) return False;
      if (VynDebug() & kDbgGlyph)
        std::printf("Selected strike %d (%d pixels per em)\n", strike,
                    static_cast<int>(file->face->available_sizes[strike].y_ppem >> 6));
    }
    file->xSize = xSize;
    file->ySize = ySize;
  }
  if (std::memcmp(matrix, &file->matrix, sizeof *matrix) != 0) {
    if (VynDebug() & kDbgGlyph)
      std::printf("Set face matrix to (%g,%g,%g,%g)\n", matrix->xx / 65536.0, matrix->xy / 65536.0,
                  matrix->yx / 65536.0, matrix->yy / 65536.0);
    FT_Matrix m = *matrix;
    FT_Set_Transform(file->face, &m, nullptr);
    file->matrix = *matrix;
  }
  return True;
}

int _VynNumFiles() {
  int n = 0;
  for (VynFtFile* f = globals.ft_files; f; f = f->next)
    if (f->face && f->lockCount == 0) n++;
  return n;
}

VynFtFile* _VynNthFile(int n) {
  for (VynFtFile* f = globals.ft_files; f; f = f->next) {
    if (!f->face || f->lockCount != 0) continue;
    if (n-- == 0) return f;
  }
  return nullptr;
}

void _VynUncacheFiles() {
  int count;
  while ((count = _VynNumFiles()) > globals.max_free_type_files) {
    VynFtFile* f = _VynNthFile(static_cast<int>(Random() % static_cast<unsigned>(count)));
    if (VynDebug() & kDbgFiles) std::printf("Discard file %s/%d from cache\n", f->path, f->faceIndex);
    vynft_close_face(f);
  }
}

void _VynReleaseFile(VynFtFile* file) {
  if (--file->refCount > 0) return;
  if (file->lockCount != 0) _VynLockError("Attempt to close locked file");
  if (file->path) {
    for (VynFtFile** p = &globals.ft_files; *p; p = &(*p)->next) {
      if (*p == file) {
        *p = file->next;
        break;
      }
    }
    vynft_close_face(file);
  }
  VynMemFree(kMemFile, vynft_file_alloc_size(file));
  Free(file);
}

// ---- Font infos -------------------------------------------------------------

uint32_t VynFontInfoHash(const VynFontInfo* fi) {
  // The pointer takes part with both of its halves, the other fields as
  // the 32-bit words they are.
  const auto file = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(fi->file));
  const int32_t words[] = {fi->xSize, fi->ySize,       fi->antialias, fi->rgba,      fi->xx,
                           fi->xy,    fi->yx,          fi->yy,        fi->transformed, fi->loadFlags,
                           fi->render, fi->spacing,    fi->minspace,  fi->charWidth,   fi->lcdFilter};
  uint32_t h = static_cast<uint32_t>(file) + static_cast<uint32_t>(file >> 32);
  for (int32_t w : words) h += static_cast<uint32_t>(w);
  return h;
}

Bool VynFontInfoEqual(const VynFontInfo* a, const VynFontInfo* b) {
  // Infos are cleared whole before they are filled, so the padding beside
  // the pointer compares equal too.
  return std::memcmp(a, b, sizeof *a) == 0;
}

Bool VynFontInfoFill(Display* dpy, const ZtPattern* pattern, VynFontInfo* fi) {
  std::memset(fi, 0, sizeof *fi);
  if (!_VynDisplayInfoGet(dpy)) return False;

  const char* file = nullptr;
  ZtResult r = ZtPatternGetString(pattern, kObjFile, 0, &file);
  if (r != ZtResultMatch && r != ZtResultNoMatch) return False;
  int index = 0;
  if (!vynft_get_int(pattern, kObjIndex, 0, &index)) return False;
  if (file) {
    fi->file = _VynGetFile(file, index);
  } else {
    FT_Face face = nullptr;
    if (ZtPatternGetFTFace(pattern, kObjFtFace, 0, &face) == ZtResultMatch && face) fi->file = _VynGetFaceFile(face);
  }
  if (!fi->file) return False;

  // From here on a failure gives the file reference back.
  auto fail = [&]() {
    _VynReleaseFile(fi->file);
    fi->file = nullptr;
    return False;
  };
  double pixelsize;
  if (ZtPatternGetDouble(pattern, kObjPixelSize, 0, &pixelsize) != ZtResultMatch) return fail();
  double aspect;
  if (ZtPatternGetDouble(pattern, kObjAspect, 0, &aspect) != ZtResultMatch) aspect = 1.0;
  if (!vynft_size_26_6(pixelsize, &fi->ySize) || !vynft_size_26_6(pixelsize * aspect, &fi->xSize)) return fail();

  if (!vynft_get_bool(pattern, kObjAntialias, ZtTrue, &fi->antialias)) return fail();
  if (!vynft_get_int(pattern, kObjRgba, 0, &fi->rgba)) return fail();

  const ZtMatrix* m = nullptr;
  r = ZtPatternGetMatrix(pattern, kObjMatrix, 0, &m);
  if (r == ZtResultMatch) {
    const int32_t largest = fi->xSize > fi->ySize ? fi->xSize : fi->ySize;
    if (!vynft_coefficient_16_16(m->xx, largest, &fi->xx) || !vynft_coefficient_16_16(m->xy, largest, &fi->xy) ||
        !vynft_coefficient_16_16(m->yx, largest, &fi->yx) || !vynft_coefficient_16_16(m->yy, largest, &fi->yy))
      return fail();
  } else if (r == ZtResultNoMatch) {
    fi->xx = fi->yy = kFixedOne;
    fi->xy = fi->yx = 0;
  } else {
    return fail();
  }
  fi->transformed = !(fi->xx == kFixedOne && fi->xy == 0 && fi->yx == 0 && fi->yy == kFixedOne);

  if (VynDefaultHasRender(dpy)) {
    if (!vynft_get_bool(pattern, kObjRender, ZtTrue, &fi->render)) return fail();
  } else {
    fi->render = ZtFalse;
  }

  // The FreeType load flags, from the options that steer loading.
  struct LoadOption {
    const char* object;
    ZtBool def;
    ZtBool when;  // the value that sets the flag
    int32_t flag;
  };
  static constexpr LoadOption kLoadOptions[] = {
      {kObjHinting, ZtTrue, ZtFalse, FT_LOAD_NO_HINTING},
      {kObjVerticalLayout, ZtFalse, ZtTrue, FT_LOAD_VERTICAL_LAYOUT},
      {kObjAutohint, ZtFalse, ZtTrue, FT_LOAD_FORCE_AUTOHINT},
      {kObjGlobalAdvance, ZtTrue, ZtFalse, FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH},
  };
  fi->loadFlags = 0;
  if (fi->antialias || fi->transformed) fi->loadFlags |= FT_LOAD_NO_BITMAP;
  for (const LoadOption& o : kLoadOptions) {
    ZtBool b;
    if (!vynft_get_bool(pattern, o.object, o.def, &b)) return fail();
    if (!b == !o.when) fi->loadFlags |= o.flag;
  }

  if (!vynft_get_int(pattern, kObjSpacing, 0, &fi->spacing)) return fail();
  if (!vynft_get_bool(pattern, kObjMinspace, ZtFalse, &fi->minspace)) return fail();
  if (!vynft_get_int(pattern, kObjCharWidth, 0, &fi->charWidth)) return fail();
  // Filters only matter for sub-pixel text; unknown values are the
  // library's own filter.
  if (!vynft_get_int(pattern, kObjLcdFilter, kLcdOwn, &fi->lcdFilter)) return fail();
  if (fi->lcdFilter < kLcdNone || fi->lcdFilter > kLcdLegacy || !fi->antialias || fi->rgba < 1 || fi->rgba > 4)
    fi->lcdFilter = kLcdOwn;
  if (fi->charWidth) fi->spacing = kSpacingMono;

  fi->hash = VynFontInfoHash(fi);
  return True;
}

void VynFontInfoEmpty(Display*, VynFontInfo* fi) {
  if (fi->file) _VynReleaseFile(fi->file);
  fi->file = nullptr;
}

VynFontInfo* VynFontInfoCreate(Display* dpy, const ZtPattern* pattern) {
  auto* fi = static_cast<VynFontInfo*>(Malloc(sizeof(VynFontInfo)));
  if (!fi) return nullptr;
  if (!VynFontInfoFill(dpy, pattern, fi)) {
    Free(fi);
    return nullptr;
  }
  VynMemAlloc(kMemFont, sizeof(VynFontInfo));
  return fi;
}

void VynFontInfoDestroy(Display* dpy, VynFontInfo* fi) {
  VynFontInfoEmpty(dpy, fi);
  VynMemFree(kMemFont, sizeof(VynFontInfo));
  Free(fi);
}

// ---- Fonts --------------------------------------------------------------------

VynFont* VynFontOpenInfo(Display* dpy, ZtPattern* pattern, VynFontInfo* fi) {
  VynDisplayInfo* info = _VynDisplayInfoGet(dpy);
  if (!info) return nullptr;

  for (VynFont* f = info->fontBuckets[fi->hash % kFontBuckets]; f; f = Rec(f)->hashNext) {
    VynFontRec* rec = Rec(f);
    if (!VynFontInfoEqual(&rec->info, fi)) continue;
    if (rec->refCount++ == 0) info->unrefFontCount--;
    ZtPatternDestroy(pattern);
    return f;
  }

  ZtCharSet* charset = nullptr;
  if (ZtPatternGetCharSet(pattern, kObjCharSet, 0, &charset) != ZtResultMatch) charset = nullptr;
  int max_glyph = static_cast<int>(kDefaultFontGlyphBytes);
  if (ZtPatternGetInteger(pattern, kObjMaxGlyphMemory, 0, &max_glyph) != ZtResultMatch)
    max_glyph = static_cast<int>(kDefaultFontGlyphBytes);

  FT_Face face = _VynLockFile(fi->file);
  if (!face) return nullptr;
  VynFontRec* rec = nullptr;
  {
    // One exit for the face lock: every path below unlocks exactly once.
    const FT_Matrix matrix{fi->xx, fi->xy, fi->yx, fi->yy};
    const bool antialias = fi->antialias && FT_IS_SCALABLE(face);
    // Colour strikes: premultiplied BGRA bitmaps, drawn as they are.
    const bool color = FT_HAS_COLOR(face) && !FT_IS_SCALABLE(face) && face->num_fixed_sizes > 0;
    FT_Fixed color_scale = 0x10000;
    XRenderPictFormat* format = nullptr;
    XRenderPictFormat* alpha_format = nullptr;
    unsigned map_size = 0;
    std::size_t size = 0;
    if (!_VynSetFace(fi->file, fi->xSize, fi->ySize, &matrix)) goto done;
    if (color) {
      const FT_Pos strike = face->available_sizes[_VynNearestStrike(face, fi->ySize)].y_ppem;
      if (strike > 0) color_scale = FT_DivFix(fi->ySize, strike);
    }
    if (fi->render) {
      format = color ? XRenderFindStandardFormat(dpy, PictStandardARGB32) : vynft_glyph_format(dpy, antialias, fi->rgba);
      alpha_format = color ? XRenderFindStandardFormat(dpy, PictStandardA8) : nullptr;
      if (!format || (color && !alpha_format)) goto done;
    }
    if (charset) map_size = static_cast<unsigned>(_VynHashSize(ZtCharSetCount(charset)));
    size = sizeof(VynFontRec) + static_cast<std::size_t>(face->num_glyphs) * sizeof(VynGlyph*) +
           map_size * sizeof(VynCharMapEntry);
    rec = static_cast<VynFontRec*>(Malloc(size));
    if (!rec) goto done;
    std::memset(rec, 0, sizeof *rec);
    rec->allocSize = static_cast<int>(size);
    VynMemAlloc(kMemFont, rec->allocSize);

    FT_Size_Metrics sm = face->size->metrics;
    if (color) {
      sm.ascender = FT_MulFix(sm.ascender, color_scale);
      sm.descender = FT_MulFix(sm.descender, color_scale);
      sm.height = FT_MulFix(sm.height, color_scale);
      sm.max_advance = FT_MulFix(sm.max_advance, color_scale);
    }
    VynFont& pub = rec->pub;
    if (!fi->transformed) {
      pub.descent = static_cast<int>(-(sm.descender >> 6));
      pub.ascent = static_cast<int>(sm.ascender >> 6);
      pub.height = fi->minspace ? pub.ascent + pub.descent : static_cast<int>(sm.height >> 6);
    } else {
      FT_Vector v{0, sm.descender};
      FT_Vector_Transform(&v, &matrix);
      pub.descent = static_cast<int>(-(v.y >> 6));
      v = FT_Vector{0, sm.ascender};
      FT_Vector_Transform(&v, &matrix);
      pub.ascent = static_cast<int>(v.y >> 6);
      if (fi->minspace) {
        pub.height = pub.ascent + pub.descent;
      } else {
        v = FT_Vector{0, sm.height};
        FT_Vector_Transform(&v, &matrix);
        pub.height = static_cast<int>(v.y >> 6);
      }
    }
    if (fi->charWidth) {
      pub.maxAdvanceWidth = fi->charWidth;
    } else if (fi->transformed) {
      FT_Vector v{sm.max_advance, 0};
      FT_Vector_Transform(&v, &matrix);
      pub.maxAdvanceWidth = static_cast<int>(v.x >> 6);
    } else {
      pub.maxAdvanceWidth = static_cast<int>(sm.max_advance >> 6);
    }
    pub.charset = charset;
    pub.pattern = pattern;

    rec->refCount = 1;
    std::memcpy(&rec->info, fi, sizeof *fi);  // padding included: infos compare bytewise
    rec->info.antialias = antialias ? ZtTrue : ZtFalse;
    rec->info.file->refCount++;
    rec->glyphCount = static_cast<int>(face->num_glyphs);
    rec->glyphs = reinterpret_cast<VynGlyph**>(rec + 1);
    for (int i = 0; i < rec->glyphCount; i++) rec->glyphs[i] = nullptr;
    rec->charMap = map_size ? reinterpret_cast<VynCharMapEntry*>(rec->glyphs + rec->glyphCount) : nullptr;
    rec->charMapSize = map_size;
    rec->charMapStep = map_size ? map_size - 2 : 0;
    for (unsigned i = 0; i < map_size; i++) rec->charMap[i] = VynCharMapEntry{0xFFFFFFFFu, 0};
    rec->glyphSet = 0;
    rec->glyphFormat = format;
    rec->color = color ? ZtTrue : ZtFalse;
    rec->colorScale = color_scale;
    rec->alphaSet = 0;
    rec->alphaFormat = alpha_format;
    rec->glyphBytes = 0;
    rec->maxGlyphBytes = static_cast<unsigned long>(max_glyph);
    rec->freeGlyphsOk = info->freeGlyphsOk;

    // The bucket is that of the info asked for, which is where a later
    // equal request looks.
    VynFont* font = &rec->pub;
    rec->nextFont = info->fonts;
    info->fonts = font;
    VynFont** bucket = &info->fontBuckets[fi->hash % kFontBuckets];
    rec->hashNext = *bucket;
    *bucket = font;
  }
done:
  _VynUnlockFile(fi->file);
  return rec ? &rec->pub : nullptr;
}

extern "C" VYN_API VynFont* VynFontOpenPattern(Display* dpy, ZtPattern* pattern) {
  VynFontInfo fi;
  if (!VynFontInfoFill(dpy, pattern, &fi)) return nullptr;
  VynFont* font = VynFontOpenInfo(dpy, pattern, &fi);
  VynFontInfoEmpty(dpy, &fi);
  return font;
}

extern "C" VYN_API VynFont* VynFontCopy(Display*, VynFont* font) {
  Rec(font)->refCount++;
  return font;
}

extern "C" VYN_API void VynFontClose(Display* dpy, VynFont* font) {
  if (!font || --Rec(font)->refCount > 0) return;
  VynDisplayInfo* info = _VynDisplayInfoGet(dpy);
  if (info) {
    info->unrefFontCount++;
    VynFontManageMemory(dpy);
  } else {
    VynFontDestroy(dpy, font);
  }
}

VynFont* VynFontFindNthUnref(VynDisplayInfo* info, int n) {
  for (VynFont* f = info->fonts; f; f = Rec(f)->nextFont) {
    if (Rec(f)->refCount != 0) continue;
    if (n-- == 0) return f;
  }
  return nullptr;
}

void VynFontManageMemory(Display* dpy) {
  VynDisplayInfo* info = _VynDisplayInfoGet(dpy);
  if (!info) return;
  while (info->unrefFontCount > info->maxUnrefFonts) {
    const int n = static_cast<int>(Random() % static_cast<unsigned>(info->unrefFontCount));
    VynFont* font = VynFontFindNthUnref(info, n);
    if (!font) break;  // the count disagrees with the list; nothing to free
    const VynFontInfo& fi = Rec(font)->info;
    if (VynDebug() & kDbgCache)
      std::printf("freeing unreferenced font %s/%d size %dx%d\n", fi.file->path ? fi.file->path : "(face)",
                  fi.file->faceIndex, fi.xSize >> 6, fi.ySize >> 6);
    vynft_unlink_font(info, font);
    VynFontDestroy(dpy, font);
    info->unrefFontCount--;
  }
}

void VynFontDestroy(Display* dpy, VynFont* font) {
  VynFontRec* rec = Rec(font);
  if (VynDisplayInfo* info = _VynDisplayInfoGet(dpy)) info->glyphBytes -= rec->glyphBytes;
  _VynReleaseFile(rec->info.file);
  rec->info.file = nullptr;
  if (rec->glyphSet) XRenderFreeGlyphSet(dpy, rec->glyphSet);
  if (rec->alphaSet) XRenderFreeGlyphSet(dpy, rec->alphaSet);
  for (int i = 0; i < rec->glyphCount; i++) {
    if (rec->glyphs[i]) vynglyphs_free_record(rec->glyphs[i]);
  }
  ZtPatternDestroy(rec->pub.pattern);
  VynMemFree(kMemFont, rec->allocSize);
  Free(rec);
}

extern "C" VYN_API FT_Face VynLockFace(VynFont* font) { return _VynLockFile(Rec(font)->info.file); }

extern "C" VYN_API void VynUnlockFace(VynFont* font) { _VynUnlockFile(Rec(font)->info.file); }

// ---- Hash sizing for the character map ------------------------------------------

int _VynSqrt(int a) {
  long long lo = 2, hi = a / 2;
  while (hi - lo > 1) {
    const long long m = (lo + hi) / 2;
    if (m * m < a)
      lo = m;
    else
      hi = m;
  }
  return static_cast<int>(hi);
}

Bool _VynIsPrime(int i) {
  if (i < 2) return False;
  if ((i & 1) == 0) return i == 2;
  const int limit = _VynSqrt(i) + 1;
  for (int d = 3; d <= limit; d += 2)
    if (i % d == 0) return False;
  return True;
}

int _VynHashSize(int n) {
  int h = n + n / 4 + n / 16;
  if ((h & 1) == 0) h++;
  while (!_VynIsPrime(h)) h += 2;
  return h;
}

}  // namespace vyn
