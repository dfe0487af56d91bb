/*
 * vyn-demo: draws a specimen sheet of the fonts zenolib finds, through Vyn,
 * into a pixmap and writes it as a PNG file.
 *
 *   vyn-demo [-o out.png]
 *
 * The sheet shows a few families at sizes 8 to 48, monochrome, grey and
 * sub-pixel rendering, opaque and translucent colours and rectangles.  The
 * display is the one DISPLAY names; the fonts used are printed.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vyn/vyn.h>

#include "zx_png.h"
#include "zx_config_hint.h"

enum { kWidth = 960, kHeight = 620, kMaxFamilies = 3 };

static const char kSample[] = "The quick brown fox jumps over the lazy dog 0123456789";

/* The families of the sheet: the DejaVu ones when present, the first ones
 * zenolib lists for the rest. */
static int choose_families(Display *dpy, char families[kMaxFamilies][128]) {
  static const char *const preferred[] = {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"};
  ZtFontSet *fs = VynListFonts(dpy, 0, (const char *)0, "family", (const char *)0);
  int n = 0, i, j;
  if (!fs) return 0;
  for (j = 0; j < 3; j++) {
    for (i = 0; i < fs->nfont; i++) {
      const char *fam;
      if (ZtPatternGetString(fs->fonts[i], "family", 0, &fam) == ZtResultMatch && strcmp(fam, preferred[j]) == 0) {
        snprintf(families[n++], 128, "%s", fam);
        break;
      }
    }
  }
  for (i = 0; i < fs->nfont && n < kMaxFamilies; i++) {
    const char *fam;
    int k, seen = 0;
    if (ZtPatternGetString(fs->fonts[i], "family", 0, &fam) != ZtResultMatch) continue;
    for (k = 0; k < n; k++) seen |= strcmp(families[k], fam) == 0;
    if (!seen) snprintf(families[n++], 128, "%s", fam);
  }
  ZtFontSetDestroy(fs);
  return n;
}

/* Opens a font of the family at a pixel size in one rendering mode
 * (0 mono, 1 grey, 2 sub-pixel) and says which file it is. */
static VynFont *open_font(Display *dpy, const char *family, int size, int mode) {
  static const char *const modes[] = {"mono", "grey", "sub-pixel"};
  const char *file = "?";
  VynFont *font = VynFontOpen(dpy, 0, "family", ZtTypeString, family, "pixelsize", ZtTypeDouble, (double)size,
                              "antialias", ZtTypeBool, mode != 0, "rgba", ZtTypeInteger, mode == 2 ? 1 : 0,
                              (const char *)0);
  if (font) ZtPatternGetString(font->pattern, "file", 0, &file);
  printf("font: %-18s %2dpx %-9s %s\n", family, size, modes[mode], font ? file : "(none)");
  return font;
}

static void text(VynDraw *draw, const VynColor *color, VynFont *font, int x, int y, const char *s) {
  VynDrawStringUtf8(draw, color, font, x, y, (const unsigned char *)s, (int)strlen(s));
}

static VynColor color(Display *dpy, Visual *visual, Colormap cmap, unsigned short r, unsigned short g,
                      unsigned short b, unsigned short a) {
  XRenderColor rc;
  VynColor c;
  rc.red = r;
  rc.green = g;
  rc.blue = b;
  rc.alpha = a;
  memset(&c, 0, sizeof c);
  VynColorAllocValue(dpy, visual, cmap, &rc, &c);
  return c;
}

int main(int argc, char **argv) {
  const char *out = "vyn-demo.png";
  static const int sizes[] = {8, 10, 12, 14, 18, 24, 32, 48};
  char families[kMaxFamilies][128];
  Display *dpy;
  Visual *visual;
  Colormap cmap;
  Pixmap pm;
  VynDraw *draw;
  VynColor white, ink, red, green, blue, glass, shade;
  XImage *image;
  int nfam, i, y, rc;

  for (i = 1; i < argc; i++) {
    if (strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else {
      fprintf(stderr, "usage: vyn-demo [-o out.png]\n");
      return 2;
    }
  }
  dpy = XOpenDisplay(NULL);
  if (!dpy) {
    const char *name = getenv("DISPLAY");
    fprintf(stderr, "vyn-demo: cannot open display \"%s\" (set DISPLAY to an X server)\n", name ? name : "");
    return 1;
  }
  if (!VynInit(NULL)) {
    zx_config_hint("vyn-demo");
    fprintf(stderr, "vyn-demo: cannot start the font configuration\n");
    XCloseDisplay(dpy);
    return 1;
  }
  nfam = choose_families(dpy, families);
  if (nfam == 0) {
    zx_config_hint("vyn-demo");
    fprintf(stderr, "vyn-demo: no fonts found\n");
    XCloseDisplay(dpy);
    return 1;
  }
  visual = DefaultVisual(dpy, DefaultScreen(dpy));
  cmap = DefaultColormap(dpy, DefaultScreen(dpy));
  pm = XCreatePixmap(dpy, DefaultRootWindow(dpy), kWidth, kHeight, (unsigned)DefaultDepth(dpy, DefaultScreen(dpy)));
  draw = VynDrawCreate(dpy, pm, visual, cmap);
  white = color(dpy, visual, cmap, 0xffff, 0xffff, 0xffff, 0xffff);
  ink = color(dpy, visual, cmap, 0x1800, 0x1800, 0x2800, 0xffff);
  red = color(dpy, visual, cmap, 0xc000, 0x1000, 0x1000, 0xffff);
  green = color(dpy, visual, cmap, 0x1000, 0x8000, 0x2000, 0xffff);
  blue = color(dpy, visual, cmap, 0x1000, 0x3000, 0xc000, 0xffff);
  /* Translucent colours are premultiplied, as Render takes them. */
  glass = color(dpy, visual, cmap, 0x0000, 0x3000, 0x6000, 0x6000);
  shade = color(dpy, visual, cmap, 0x7000, 0x0000, 0x3800, 0x8000);
  VynDrawRect(draw, &white, 0, 0, kWidth, kHeight);

  /* The first family at every size. */
  y = 4;
  for (i = 0; i < (int)(sizeof sizes / sizeof sizes[0]); i++) {
    VynFont *f = open_font(dpy, families[0], sizes[i], 1);
    char label[160];
    if (!f) continue;
    y += f->ascent + 2;
    snprintf(label, sizeof label, "%d: %s", sizes[i], sizes[i] < 32 ? kSample : "The quick brown fox");
    text(draw, &ink, f, 10, y, label);
    y += f->descent;
    VynFontClose(dpy, f);
  }

  /* Every family in the three rendering modes. */
  y += 16;
  for (i = 0; i < nfam; i++) {
    int mode;
    for (mode = 0; mode < 3; mode++) {
      static const char *const names[] = {"mono", "grey", "sub-pixel"};
      VynFont *f = open_font(dpy, families[i], 16, mode);
      char label[400];
      if (!f) continue;
      y += f->ascent + 1;
      snprintf(label, sizeof label, "%.100s, %s: %s", families[i], names[mode], kSample);
      text(draw, &ink, f, 10, y, label);
      y += f->descent;
      VynFontClose(dpy, f);
    }
  }

  /* Colours: opaque text, rectangles, translucent text and rectangles over
   * them. */
  y += 16;
  VynDrawRect(draw, &red, 10, y, 200, 60);
  VynDrawRect(draw, &green, 220, y, 200, 60);
  VynDrawRect(draw, &blue, 430, y, 200, 60);
  VynDrawRect(draw, &glass, 110, y + 20, 420, 60);
  {
    VynFont *f = open_font(dpy, families[0], 40, 1);
    if (f) {
      text(draw, &white, f, 20, y + 45, "Opaque");
      text(draw, &shade, f, 250, y + 75, "Translucent");
      VynFontClose(dpy, f);
    }
  }

  image = XGetImage(dpy, pm, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
  rc = image ? zx_png_write_ximage(out, dpy, cmap, visual, image) : -1;
  if (image) XDestroyImage(image);
  VynDrawDestroy(draw);
  XFreePixmap(dpy, pm);
  XCloseDisplay(dpy);
  if (rc != 0) {
    fprintf(stderr, "vyn-demo: cannot write %s\n", out);
    return 1;
  }
  printf("wrote %s (%dx%d)\n", out, kWidth, kHeight);
  return 0;
}
