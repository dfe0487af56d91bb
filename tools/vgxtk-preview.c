/*
 * vgxtk-preview: renders an EPS file into a pixmap of its bounding box
 * through the display's shared PostScript context, and writes it as a PNG
 * file or shows it in a window.
 *
 *   vgxtk-preview [-r dpi] [-a] [-o out.png] [--mask] [--embedded OFFSET]
 *                 [--timeout SECONDS] [--window] file
 *
 * -a anti-aliases the picture (the shared context's VGXSetAntialias); the
 * toolkit's contexts paint sharp by default.
 *
 * The display is the one DISPLAY names.  The toolkit's status is reported in
 * words; the exit status is 0 only when the file was imaged without error.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vgxtk/vgxtk.h>

#include "zx_png.h"

static const char *status_words(int status) {
  static const char *const words[] = {
      "success",
      "failure: the file has no usable bounding box",
      "no PostScript context for the display",
      "the context is not registered with the toolkit",
      "illegal value",
      "the file raised a PostScript error",
      "imaging incomplete",
      "unexpected end of file",
  };
  return status >= 0 && status <= 7 ? words[status] : "unknown status";
}

static int usage(void) {
  fprintf(stderr,
          "usage: vgxtk-preview [-r dpi] [-a] [-o out.png] [--mask] [--embedded OFFSET] "
          "[--timeout SECONDS] [--window] file\n");
  return 2;
}

/* The file's name with its extension (if any) replaced by ".png". */
static EmbeddedFileState embedded;

static void embedded_rewind(FILE *f, void *data) {
  XVGXEmbeddedEPSFRewindFunc(f, (EmbeddedFileState *)data);
}

static char *embedded_gets(char *buf, int size, FILE *f, void *data) {
  return XVGXEmbeddedGetsFunc(buf, size, f, (EmbeddedFileState *)data);
}

/* Shows the pixmap as the background of a window until a key or button is
 * pressed or the window is closed. */
/* Shows the result; a mask is shown black where it is 1. */
static void show(Display *dpy, Pixmap pixmap, unsigned int w, unsigned int h, int mask) {
  Screen *screen = DefaultScreenOfDisplay(dpy);
  Pixmap shown = pixmap;
  if (mask) {
    GC gc;
    shown = XCreatePixmap(dpy, RootWindowOfScreen(screen), w, h,
                          (unsigned int)DefaultDepthOfScreen(screen));
    gc = XCreateGC(dpy, shown, 0, NULL);
    XSetForeground(dpy, gc, BlackPixelOfScreen(screen));
    XSetBackground(dpy, gc, WhitePixelOfScreen(screen));
    XCopyPlane(dpy, pixmap, shown, gc, 0, 0, w, h, 0, 0, 1);
    XFreeGC(dpy, gc);
  }
  zx_show_pixmap(dpy, shown, w, h, "vgxtk-preview");
  if (shown != pixmap) XFreePixmap(dpy, shown);
}

int main(int argc, char **argv) {
  double dpi = 72;
  const char *out = NULL, *file = NULL;
  int mask = 0, window = 0, have_offset = 0, antialias = 0;
  long offset = 0;
  double timeout = 30; /* seconds the document may run; 0: no bound */
  for (int i = 1; i < argc; ++i) {
    char *end;
    if (strcmp(argv[i], "-r") == 0 && i + 1 < argc) {
      dpi = strtod(argv[++i], &end);
      if (*end || !(dpi > 0)) return usage();
    } else if (strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else if (strcmp(argv[i], "-a") == 0 || strcmp(argv[i], "--antialias") == 0) {
      antialias = 1;
    } else if (strcmp(argv[i], "--mask") == 0) {
      mask = 1;
    } else if (strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
      timeout = strtod(argv[++i], &end);
      if (*end || !(timeout >= 0) || timeout > 86400) return usage();
    } else if (strcmp(argv[i], "--window") == 0) {
      window = 1;
    } else if (strcmp(argv[i], "--embedded") == 0 && i + 1 < argc) {
      offset = strtol(argv[++i], &end, 10);
      if (*end || offset < 0) return usage();
      have_offset = 1;
    } else if (argv[i][0] == '-' || file) {
      return usage();
    } else {
      file = argv[i];
    }
  }
  if (!file) return usage();

  FILE *f = fopen(file, "rb");
  if (!f) {
    perror(file);
    return 1;
  }
  Display *dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "vgxtk-preview: cannot open display %s\n", XDisplayName(NULL));
    fclose(f);
    return 1;
  }
  if (have_offset) {
    /* An offset at or past the end names no embedded file: nothing would be
       imaged, and that is a failure, not an empty picture. */
    long end = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
    if (end >= 0 && offset >= end) {
      fprintf(stderr, "vgxtk-preview: %s: --embedded %ld is past the end of the file (%ld bytes)\n",
              file, offset, end);
      XCloseDisplay(dpy);
      fclose(f);
      return 1;
    }
    rewind(f);
    embedded.startPosition = offset;
    XVGXSetFileFunctions(embedded_rewind, &embedded, embedded_gets, &embedded);
  }

  /* The document runs in the display's shared context: its time is bounded
     there, and a timeout ends the imaging with the context's error; -a
     anti-aliases what it paints. */
  VGXContext shared_context = XVGXGetSharedContext(dpy);
  if (shared_context) {
    VGXSetTimeLimit(shared_context, (unsigned long)(timeout * 1000));
    if (antialias) VGXSetAntialias(shared_context, 1);
  }
  struct timespec started;
  clock_gettime(CLOCK_MONOTONIC, &started);

  Screen *screen = DefaultScreenOfDisplay(dpy);
  int depth = mask ? 1 : DefaultDepthOfScreen(screen);
  double ppp = dpi / 72.0;
  Pixmap pixmap = None;
  XRectangle size, bbox;
  unsigned int w, h;
  zx_trap_x_errors(dpy);
  /* The box first, on a pixmap of a pixel or two, so that the picture's size
     is checked before the X server is asked for it. */
  int status = XVGXCreatePixmapForEPSF(NULL, screen, f, depth, 1e-6, &pixmap, &size, &bbox);
  if (pixmap != None) XFreePixmap(dpy, pixmap);
  pixmap = None;
  if (status == VGXStatusFailure) {
    /* A file without a usable bounding box (a PostScript document rather than
       an EPS file) is imaged on a letter page, as a printer would. */
    printf("vgxtk-preview: %s: %s (status %d); imaging it on a letter page\n", file,
           status_words(status), status);
    bbox.x = 0;
    bbox.y = 0;
    bbox.width = 612;
    bbox.height = 792;
  }
  if (zx_picture_size("vgxtk-preview", file, bbox.width, bbox.height, dpi, &w, &h) != 0) {
    XCloseDisplay(dpy);
    fclose(f);
    return 1;
  }
  if (status == VGXStatusFailure) {
    size.x = size.y = 0;
    size.width = (unsigned short)w;
    size.height = (unsigned short)h;
    pixmap = XCreatePixmap(dpy, RootWindowOfScreen(screen), size.width, size.height, depth);
    status = VGXStatusSuccess;
  } else {
    status = XVGXCreatePixmapForEPSF(NULL, screen, f, depth, ppp, &pixmap, &size, &bbox);
  }
  if (zx_x_error(dpy)) {
    fprintf(stderr, "vgxtk-preview: %s: the X server cannot make a picture of %ux%u pixels\n", file,
            w, h);
    XCloseDisplay(dpy);
    fclose(f);
    return 1;
  }
  /* Without a context the pixmap is still made, and imaging fills it. */
  if (status == VGXStatusSuccess || status == VGXStatusNoExtension)
    status = XVGXImageFileIntoDrawable(NULL, screen, pixmap, f, size.height, depth, &bbox,
                                       -bbox.x, -bbox.y, ppp, True, mask ? True : False, True,
                                       NULL);
  printf("vgxtk-preview: %s: %s (status %d)\n", file, status_words(status), status);
  struct timespec ended;
  clock_gettime(CLOCK_MONOTONIC, &ended);
  if (timeout > 0 && (double)(ended.tv_sec - started.tv_sec) +
                             (double)(ended.tv_nsec - started.tv_nsec) / 1e9 >= timeout) {
    fprintf(stderr, "vgxtk-preview: %s: stopped after running %g s (--timeout)\n", file, timeout);
    status = VGXStatusFailure;
  }

  int rc = status == VGXStatusSuccess ? 0 : 1;
  if (pixmap != None) {
    if (window) {
      show(dpy, pixmap, size.width, size.height, mask);
    } else {
      char *name = out ? NULL : zx_png_default_name(file);
      const char *path = out ? out : name;
      XImage *img = XGetImage(dpy, pixmap, 0, 0, size.width, size.height, AllPlanes, ZPixmap);
      if (!path || !img ||
          zx_png_write_ximage(path, dpy, DefaultColormapOfScreen(screen),
                              DefaultVisualOfScreen(screen), img) != 0) {
        fprintf(stderr, "vgxtk-preview: cannot write %s\n", path ? path : "the PNG file");
        rc = 1;
      } else {
        printf("vgxtk-preview: wrote %s (%ux%u pixels)\n", path, size.width, size.height);
      }
      if (img) XDestroyImage(img);
      free(name);
    }
    XFreePixmap(dpy, pixmap);
  }
  VGXContext shared = XVGXGetSharedContext(dpy);
  if (shared) XVGXDestroySharedContext(shared);
  XVGXFreeDisplayInfo(dpy);
  XCloseDisplay(dpy);
  fclose(f);
  return rc;
}
