/*
 * Vyn: anti-aliased text for X clients.
 *
 * The flat C interface of the library: per-display defaults read from X
 * resources under the program name "Vyn", and fonts opened from patterns
 * that zenolib matched.  Glyphs are rasterised with FreeType and kept in
 * glyph caches bounded by memory budgets; fonts go to the server through
 * the Render extension where it exists, or are composited in software over
 * images read back from the server.  Every function is exported with
 * VYN_API.
 */
#ifndef VYN_VYN_H
#define VYN_VYN_H

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrender.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <zenolib/zenolib.h>

#if defined(__GNUC__)
#define VYN_API __attribute__((visibility("default")))
#else
#define VYN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Fonts ------------------------------------------------------------ */

/* An open font.  Applications read these fields; the rest of the record is
 * the library's.  Fonts are shared per display and reference counted. */
typedef struct _VynFont {
  int ascent;          /* pixels above the baseline */
  int descent;         /* pixels below the baseline (positive) */
  int height;          /* line height in pixels */
  int maxAdvanceWidth; /* widest advance in pixels */
  ZtCharSet* charset;  /* coverage of the font, or null; owned by pattern */
  ZtPattern* pattern;  /* the matched pattern; owned by the font */
} VynFont;

/* ---- Per-display defaults --------------------------------------------- */

/* Whether the display's default visual has a Render picture format; False
 * when the library cannot keep state for the display. */
VYN_API Bool VynDefaultHasRender(Display* dpy);
/* Installs defaults (may be null: the X resources are read again on the
 * next lookup) as the display's defaults pattern, destroying the old one,
 * and re-reads the display-wide limits "maxglyphmemory" and
 * "maxunreffonts" from it.  The library takes over defaults on success;
 * False, leaving it with the caller, when no display state can be made. */
VYN_API Bool VynDefaultSet(Display* dpy, ZtPattern* defaults);
/* 1 for a true word (t..., y..., 1..., on), 0 for a false one (f..., n...,
 * 0..., off), -1 otherwise. */
VYN_API int VynDefaultParseBool(const char* v);
/* The display's default for object on screen (screens beyond the values
 * held use the first value), or def when there is none of exactly the type
 * asked for. */
VYN_API Bool VynDefaultGetBool(Display* dpy, const char* object, int screen, Bool def);
VYN_API int VynDefaultGetInteger(Display* dpy, const char* object, int screen, int def);
VYN_API double VynDefaultGetDouble(Display* dpy, const char* object, int screen, double def);
/* Appends the display's defaults for "render", "antialias", "rgba",
 * "lcdfilter" (when the resource gives one), "minspace", "dpi", "scale" and
 * "maxglyphmemory" to pattern where it has no such element, then zenolib's
 * built-in defaults (ZtDefaultSubstitute). */
VYN_API void VynDefaultSubstitute(Display* dpy, int screen, ZtPattern* pattern);

/* ---- Font files and font objects -------------------------------------- */

/* Initialises FreeType for the library once; True when it is ready. */
VYN_API Bool VynInitFtLibrary(void);
/* Opens the font a matched pattern describes ("file" and "index" or
 * "ftface", "pixelsize", and the rendering options), or shares the font
 * already open on dpy with the same description.  On success the library
 * takes over pattern (it is destroyed when an open font is shared); on
 * failure (null) it stays with the caller. */
VYN_API VynFont* VynFontOpenPattern(Display* dpy, ZtPattern* pattern);
/* Drops one reference; the font stays cached for reuse while the display's
 * budget of idle fonts allows. */
VYN_API void VynFontClose(Display* dpy, VynFont* font);
/* Takes one more reference on font (dropped by VynFontClose) and returns
 * it. */
VYN_API VynFont* VynFontCopy(Display* dpy, VynFont* font);
/* The font owns the result: its FreeType face, opened and sized on the
 * first lock; null when the file cannot be opened.  Every successful lock
 * is paired with VynUnlockFace. */
VYN_API FT_Face VynLockFace(VynFont* font);
VYN_API void VynUnlockFace(VynFont* font);
/* The library's version number (major * 10000 + minor * 100 + revision). */
VYN_API int VynGetVersion(void);

/* ---- Characters and glyphs of a font ----------------------------------- */

/* Whether the font's coverage holds ucs4. */
VYN_API Bool VynCharExists(Display* dpy, VynFont* font, unsigned int ucs4);
/* The glyph index of ucs4 in font, 0 when the font has none. */
VYN_API unsigned int VynCharIndex(Display* dpy, VynFont* font, unsigned int ucs4);
/* Glyph loading in batches: CheckGlyph notes glyph in missing (room for
 * 256; *nmissing counts them, and a full list is loaded at once) when it is
 * not loaded yet, or has no image while needBitmaps asks for one, and says
 * whether it did; LoadGlyphs renders and caches the listed glyphs (images
 * too with needBitmaps); UnloadGlyphs drops them from the font's cache.
 * Glyph indices beyond the font are ignored. */
VYN_API Bool VynFontCheckGlyph(Display* dpy, VynFont* font, Bool needBitmaps, unsigned int glyph,
                               unsigned int* missing, int* nmissing);
VYN_API void VynFontLoadGlyphs(Display* dpy, VynFont* font, Bool needBitmaps, const unsigned int* glyphs, int n);
VYN_API void VynFontUnloadGlyphs(Display* dpy, VynFont* font, const unsigned int* glyphs, int n);

/* ---- Library start and font lookup ----------------------------------- */

/* Starts zenolib (once per process; config is not used) and registers
 * the library's pattern objects "core", "xlfd" and "render".  True when
 * the library is ready; later calls answer True at once. */
VYN_API Bool VynInit(const char* config);
/* Caller owns the result (release with ZtPatternDestroy): the best font for
 * pattern (which is not changed) after the configuration's rules, the
 * display's defaults and zenolib's defaults; null when there is none. */
VYN_API ZtPattern* VynFontMatch(Display* dpy, int screen, const ZtPattern* pattern, ZtResult* result);
/* Opens the best font for the (object, ZtType, value) triples ended by a
 * null object; null when nothing matches or the font cannot be opened. */
VYN_API VynFont* VynFontOpen(Display* dpy, int screen, ...);
/* The same for a font name such as "Sans-12:bold". */
VYN_API VynFont* VynFontOpenName(Display* dpy, int screen, const char* name);
/* The same for an XLFD core font name with a pixel or point size. */
VYN_API VynFont* VynFontOpenXlfd(Display* dpy, int screen, const char* xlfd);
/* Caller owns the result (release with ZtPatternDestroy): the pattern of an
 * XLFD name ("xlfd", "foundry", "family", "weight", "slant", "size",
 * "pixelsize"); null for a malformed or scalable (pixel size 0) name.  The
 * two flags are not used. */
VYN_API ZtPattern* VynXlfdParse(const char* xlfd, Bool ignoreScalable, Bool complete);
/* Caller owns the result (release with ZtFontSetDestroy): the fonts that
 * match the (object, ZtType, value) triples ended by a null object, each
 * with the object names that follow, ended by a null name. */
VYN_API ZtFontSet* VynListFonts(Display* dpy, int screen, ...);
/* Caller owns the result: ZtFontList of pattern and objects. */
VYN_API ZtFontSet* VynListFontsPatternObjects(Display* dpy, int screen, ZtPattern* pattern, ZtObjectSet* objects);
/* Caller owns the result (release with ZtPatternDestroy): the pattern of a
 * font name, with the library's objects known. */
VYN_API ZtPattern* VynNameParse(const char* name);
/* Writes the font name of pattern into dest; False when it needs more than
 * len bytes with its NUL, or cannot be made. */
VYN_API Bool VynNameUnparse(ZtPattern* pattern, char* dest, int len);
/* The value of the first of the n (name, value) entries whose name equals
 * name ignoring ASCII case; def when none does. */
typedef struct _VynSymbolic {
  const char* name;
  int value;
} VynSymbolic;
VYN_API int _VynMatchSymbolic(const VynSymbolic* table, int n, const char* name, int def);

/* ---- Text extents ------------------------------------------------------ */

/* The ink box and advance of text in font: len counts 8-, 16- or 32-bit
 * characters, or bytes of UTF-8 (decoding stops at a malformed one). */
VYN_API void VynTextExtents8(Display* dpy, VynFont* font, const unsigned char* string, int len, XGlyphInfo* extents);
VYN_API void VynTextExtents16(Display* dpy, VynFont* font, const unsigned short* string, int len, XGlyphInfo* extents);
VYN_API void VynTextExtents32(Display* dpy, VynFont* font, const unsigned int* string, int len, XGlyphInfo* extents);
VYN_API void VynTextExtentsUtf8(Display* dpy, VynFont* font, const unsigned char* string, int len, XGlyphInfo* extents);
/* The same for n glyph indices. */
VYN_API void VynGlyphExtents(Display* dpy, VynFont* font, const unsigned int* glyphs, int n, XGlyphInfo* extents);

/* ---- Drawing surfaces and colours -------------------------------------- */

/* A surface: an X drawable with its screen, visual, colormap, clip and the
 * server objects drawing needs. */
typedef struct _VynDraw VynDraw;

/* A colour: the X pixel for core drawing and the Render colour with alpha. */
typedef struct _VynColor {
  unsigned long pixel;
  XRenderColor color;
} VynColor;

/* Glyphs and characters with their own positions. */
typedef struct _VynGlyphSpec {
  unsigned int glyph;
  short x, y;
} VynGlyphSpec;
typedef struct _VynCharSpec {
  unsigned int ucs4;
  short x, y;
} VynCharSpec;
typedef struct _VynGlyphFontSpec {
  VynFont* font;
  unsigned int glyph;
  short x, y;
} VynGlyphFontSpec;
typedef struct _VynCharFontSpec {
  VynFont* font;
  unsigned int ucs4;
  short x, y;
} VynCharFontSpec;

/* Caller owns the result (release with VynDrawDestroy): a surface for a
 * window or pixmap of visual and colormap; null when memory runs out. */
VYN_API VynDraw* VynDrawCreate(Display* dpy, Drawable drawable, Visual* visual, Colormap colormap);
/* The same for a 1-bit pixmap. */
VYN_API VynDraw* VynDrawCreateBitmap(Display* dpy, Pixmap bitmap);
/* Points the surface at another drawable of the same kind. */
VYN_API void VynDrawChange(VynDraw* draw, Drawable drawable);
/* Frees the surface and its server objects; the drawable stays. */
VYN_API void VynDrawDestroy(VynDraw* draw);
/* The surface owns the result: its Render picture, 0 without Render. */
VYN_API Picture VynDrawPicture(VynDraw* draw);
/* The display owns the result: a 1 x 1 repeating picture of color (white
 * for bitmaps); 0 on failure. */
VYN_API Picture VynDrawSrcPicture(VynDraw* draw, const VynColor* color);
/* Draws text with its origin at (x, y); len counts 8-, 16- or 32-bit
 * characters, or bytes of UTF-8 (drawing stops at a malformed one). */
VYN_API void VynDrawString8(VynDraw* draw, const VynColor* color, VynFont* font, int x, int y,
                            const unsigned char* string, int len);
VYN_API void VynDrawString16(VynDraw* draw, const VynColor* color, VynFont* font, int x, int y,
                             const unsigned short* string, int len);
VYN_API void VynDrawString32(VynDraw* draw, const VynColor* color, VynFont* font, int x, int y,
                             const unsigned int* string, int len);
VYN_API void VynDrawStringUtf8(VynDraw* draw, const VynColor* color, VynFont* font, int x, int y,
                               const unsigned char* string, int len);
/* Fills a rectangle, blending translucent colours where Render can. */
VYN_API void VynDrawRect(VynDraw* draw, const VynColor* color, int x, int y, unsigned int width,
                         unsigned int height);
/* Clips drawing to a copy of region (null: no clip); False when the copy
 * cannot be made. */
VYN_API Bool VynDrawSetClip(VynDraw* draw, Region region);
/* Clips drawing to the union of n rectangles moved by (xOrigin, yOrigin),
 * as VynDrawSetClip does with that region (n = 0: nothing is drawn); False,
 * with the clip as it was, for a negative n or when the region cannot be
 * made. */
VYN_API Bool VynDrawSetClipRectangles(VynDraw* draw, int xOrigin, int yOrigin, const XRectangle* rects, int n);
/* Sets the surface's subwindow mode (ClipByChildren or IncludeInferiors). */
VYN_API void VynDrawSetSubwindowMode(VynDraw* draw, int mode);
/* What the surface was made with; the caller's objects, not copies.  The
 * visual and colormap are null and 0 for bitmaps. */
VYN_API Display* VynDrawDisplay(VynDraw* draw);
VYN_API Drawable VynDrawDrawable(VynDraw* draw);
VYN_API Colormap VynDrawColormap(VynDraw* draw);
VYN_API Visual* VynDrawVisual(VynDraw* draw);

/* Draws glyphs of font with the origin at (x, y), each advancing the next;
 * or glyphs and characters at their own positions, of one font or of each
 * their own. */
VYN_API void VynDrawGlyphs(VynDraw* draw, const VynColor* color, VynFont* font, int x, int y,
                           const unsigned int* glyphs, int n);
VYN_API void VynDrawGlyphSpec(VynDraw* draw, const VynColor* color, VynFont* font, const VynGlyphSpec* specs,
                              int n);
VYN_API void VynDrawGlyphFontSpec(VynDraw* draw, const VynColor* color, const VynGlyphFontSpec* specs, int n);
VYN_API void VynDrawCharSpec(VynDraw* draw, const VynColor* color, VynFont* font, const VynCharSpec* specs, int n);
VYN_API void VynDrawCharFontSpec(VynDraw* draw, const VynColor* color, const VynCharFontSpec* specs, int n);

/* ---- Compositing onto Render pictures ---------------------------------- */

/* Composites glyphs with operator op from the picture src, its origin at
 * (srcx, srcy), onto dst; the fonts must have been opened for Render (a
 * font without a glyph format draws nothing).  The same forms as the
 * drawing functions, and text of 8-, 16- and 32-bit characters (host,
 * big- or little-endian byte order) or UTF-8; len counts characters, or
 * bytes of the byte-order and UTF-8 forms. */
VYN_API void VynGlyphRender(Display* dpy, int op, Picture src, VynFont* font, Picture dst, int srcx, int srcy, int x,
                            int y, const unsigned int* glyphs, int n);
VYN_API void VynGlyphSpecRender(Display* dpy, int op, Picture src, VynFont* font, Picture dst, int srcx, int srcy,
                                const VynGlyphSpec* specs, int n);
VYN_API void VynGlyphFontSpecRender(Display* dpy, int op, Picture src, Picture dst, int srcx, int srcy,
                                    const VynGlyphFontSpec* specs, int n);
VYN_API void VynCharSpecRender(Display* dpy, int op, Picture src, VynFont* font, Picture dst, int srcx, int srcy,
                               const VynCharSpec* specs, int n);
VYN_API void VynCharFontSpecRender(Display* dpy, int op, Picture src, Picture dst, int srcx, int srcy,
                                   const VynCharFontSpec* specs, int n);
VYN_API void VynTextRender8(Display* dpy, int op, Picture src, VynFont* font, Picture dst, int srcx, int srcy, int x,
                            int y, const unsigned char* string, int len);
VYN_API void VynTextRender16(Display* dpy, int op, Picture src, VynFont* font, Picture dst, int srcx, int srcy, int x,
                             int y, const unsigned short* string, int len);
VYN_API void VynTextRender16BE(Display* dpy, int op, Picture src, VynFont* font, Picture dst, int srcx, int srcy,
                               int x, int y, const unsigned char* string, int len);
VYN_API void VynTextRender16LE(Display* dpy, int op, Picture src, VynFont* font, Picture dst, int srcx, int srcy,
                               int x, int y, const unsigned char* string, int len);
VYN_API void VynTextRender32(Display* dpy, int op, Picture src, VynFont* font, Picture dst, int srcx, int srcy, int x,
                             int y, const unsigned int* string, int len);
VYN_API void VynTextRender32BE(Display* dpy, int op, Picture src, VynFont* font, Picture dst, int srcx, int srcy,
                               int x, int y, const unsigned char* string, int len);
VYN_API void VynTextRender32LE(Display* dpy, int op, Picture src, VynFont* font, Picture dst, int srcx, int srcy,
                               int x, int y, const unsigned char* string, int len);
VYN_API void VynTextRenderUtf8(Display* dpy, int op, Picture src, VynFont* font, Picture dst, int srcx, int srcy,
                               int x, int y, const unsigned char* string, int len);

/* Allocates the named colour in colormap; False when the server cannot. */
VYN_API Bool VynColorAllocName(Display* dpy, Visual* visual, Colormap colormap, const char* name,
                               VynColor* result);
/* Allocates the colour of the value (computed locally on TrueColor). */
VYN_API Bool VynColorAllocValue(Display* dpy, Visual* visual, Colormap colormap, const XRenderColor* color,
                                VynColor* result);
/* Frees a colour allocated on a visual that is not TrueColor. */
VYN_API void VynColorFree(Display* dpy, Visual* visual, Colormap colormap, VynColor* color);

#ifdef __cplusplus
}
#endif

#endif /* VYN_VYN_H */
