/*
 * zx_png: writing pixels as PNG files, for the project's tools.
 *
 * A small layer over libpng: an RGBA buffer, or an XImage read back from a
 * drawable, becomes an 8-bit RGBA PNG file.  Only tools use it; the
 * libraries never link libpng.  The tools that write pictures also share
 * the name a picture gets by default and the window that shows one.
 */
#ifndef ZX_TOOLS_ZX_PNG_H
#define ZX_TOOLS_ZX_PNG_H

#include <X11/Xlib.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes width by height pixels of 8-bit R, G, B, A (rows top to bottom,
 * 4 * width bytes each) to path, replacing it.  0 on success, -1 on failure
 * (the file may then be left incomplete). */
int zx_png_write_rgba(const char *path, const unsigned char *rgba, unsigned int width,
                      unsigned int height);

/* Writes the image to path as an opaque RGBA PNG.  A depth-1 image shows
 * pixel 1 black and pixel 0 white (a mask as it is painted); a TrueColor or
 * DirectColor visual is read through its channel masks; any other visual
 * through the colours of cmap on dpy.  0 on success, -1 on failure. */
int zx_png_write_ximage(const char *path, Display *dpy, Colormap cmap, Visual *visual,
                        XImage *image);

/* The name of the PNG file made from file by default: its name with the
 * extension (if any) replaced by ".png".  malloc'd; NULL when memory runs
 * out. */
char *zx_png_default_name(const char *file);

/* Shows width by height pixels of pixmap (of the screen's default depth) in
 * a window titled title until a key or button is pressed in it or it is
 * closed. */
void zx_show_pixmap(Display *dpy, Pixmap pixmap, unsigned int width, unsigned int height,
                    const char *title);

/* The largest picture the tools make: a side of at most ZX_PICTURE_MAX_SIDE
 * pixels and at most ZX_PICTURE_MAX_PIXELS pixels in all (400 MB at 32 bits
 * a pixel, held once by the X server and once more as the image read back). */
#define ZX_PICTURE_MAX_SIDE 32767
#define ZX_PICTURE_MAX_PIXELS 100000000.0

/* The pixel size of a picture of width by height points at dpi, rounded
 * up.  0 with *w and *h set when it is within the limits above; -1 (with a
 * message on standard error naming tool and file) when it is empty or
 * larger. */
int zx_picture_size(const char *tool, const char *file, double width, double height, double dpi,
                    unsigned int *w, unsigned int *h);

/* X errors as results: after zx_trap_x_errors(dpy), protocol errors are
 * recorded instead of ending the program; zx_x_error(dpy) waits for the
 * server's replies and returns the first error code recorded since the last
 * call (0: none). */
void zx_trap_x_errors(Display *dpy);
int zx_x_error(Display *dpy);

#ifdef __cplusplus
}
#endif

#endif /* ZX_TOOLS_ZX_PNG_H */
