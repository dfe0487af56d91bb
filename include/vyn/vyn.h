/*
 * Vyn: anti-aliased text for X clients.
 *
 * The flat C interface of the library: per-display defaults read from X
 * resources under the program name "Vyn", and fonts opened from patterns
 * that zenolib matched.  Glyphs are rasterised with FreeType and kept in
 * glyph caches bounded by memory budgets; fonts go to the server through
 * the Render extension where it exists.  Every function is exported with
 * VYN_API.
 */
#ifndef VYN_VYN_H
#define VYN_VYN_H

#include <X11/Xlib.h>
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
 * "minspace", "dpi", "scale" and "maxglyphmemory" to pattern where it has
 * no such element, then zenolib's built-in defaults (ZtDefaultSubstitute). */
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

#ifdef __cplusplus
}
#endif

#endif /* VYN_VYN_H */
