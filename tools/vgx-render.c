/*
 * vgx-render [-r dpi] [-a | --no-antialias] [--alpha] [-o out.png]
 * [-p N[-M]] [--window] file: renders a PostScript or EPS file into a page
 * in memory (a raster context: no X server is needed) and writes it as a
 * PNG (by default the file's name with ".png"), anti-aliased unless
 * --no-antialias is given, on a transparent background with --alpha; or,
 * with --window, into a pixmap on the display named by DISPLAY that a
 * window shows (sharp unless -a is given).  The picture is the file's
 * bounding box when it has one,
 * else a letter page, at dpi pixels per inch (72 by default); the
 * resolution and the box's corner are the page device's (HWResolution,
 * PageOffset), so every page keeps them.  showpage ends a page: with "%d"
 * in the output name each page is written to its own file, numbered from
 * 1, else the first page is written and the count of pages is told.
 * PostScript errors are reported with the offending command and the line,
 * and make the exit status 1 (what was painted is still written); usage
 * errors give 2.
 */
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vgx/vgx.h>

#include "zx_png.h"

static const char *file_name;
static long current_line;
static int failed;
static int ending;             /* the input is over: what it leaves open is an error */
static double timeout = 30;    /* seconds a document may run (--timeout; 0: no bound) */
static int failed_on_page; /* an error since the last page ended */
static unsigned long runs; /* times the context started running */

static void usage(void)
{
    fprintf(stderr,
            "usage: vgx-render [-r dpi] [-a | --no-antialias] [--alpha] [-o out.png] [-p N[-M]]\n"
            "                  [--timeout seconds] [--window] file\n"
            "  -r dpi            pixels per inch (72)\n"
            "  -a, --antialias   smooth edges (the default for PNG output)\n"
            "  --no-antialias    sharp pixels, as an X drawable gets them\n"
            "  --alpha           a transparent background (PNG output)\n"
            "  -o out.png        the PNG file (the file's name with .png); %%d: a file a page\n"
            "  -p N[-M]          the pages to write\n"
            "  --timeout seconds the time the document may run (30; 0: no bound)\n"
            "  --window          show the page on $DISPLAY instead\n");
    exit(2);
}

static void text_out(VGXContext ctxt, const char *buf, unsigned long count)
{
    (void)ctxt;
    fwrite(buf, 1, count, stdout);
}

static void error_out(VGXContext ctxt, int code, unsigned long arg1, unsigned long arg2)
{
    (void)ctxt;
    if (code == VGX_ERR_PS && ending && strcmp((const char *)arg1, "syntaxerror") == 0) {
        fprintf(stderr, "vgx-render: %s: unexpected end of file\n", file_name);
        failed = failed_on_page = 1;
    } else if (code == VGX_ERR_PS && strcmp((const char *)arg1, "timeout") == 0) {
        fprintf(stderr, "vgx-render: %s:%ld: stopped after running %g s (--timeout)\n", file_name,
                current_line, timeout);
        failed = failed_on_page = 1;
    } else if (code == VGX_ERR_PS) {
        fprintf(stderr, "vgx-render: %s:%ld: %s; offending command: %s\n", file_name, current_line,
                (const char *)arg1, (const char *)arg2);
        failed = failed_on_page = 1;
    } else if (code == VGX_ERR_WARNING) {
        fprintf(stderr, "vgx-render: %s:%ld: warning: %s\n", file_name, current_line,
                (const char *)arg1);
    } else {
        fprintf(stderr, "vgx-render: %s: error %d\n", file_name, code);
        failed = failed_on_page = 1;
    }
}

/* The whole file; the PostScript part of a DOS EPS binary file. */
static char *read_file(const char *path, size_t *len)
{
    FILE *f = fopen(path, "rb");
    char *data = NULL;
    size_t n = 0, cap = 0;
    if (!f)
        return NULL;
    for (;;) {
        size_t got;
        if (n == cap) {
            char *more;
            cap = cap ? cap * 2 : 65536;
            more = realloc(data, cap);
            if (!more) {
                free(data);
                fclose(f);
                return NULL;
            }
            data = more;
        }
        got = fread(data + n, 1, cap - n, f);
        if (got == 0)
            break;
        n += got;
    }
    fclose(f);
    if (n >= 12 && (unsigned char)data[0] == 0xC5 && (unsigned char)data[1] == 0xD0 &&
        (unsigned char)data[2] == 0xD3 && (unsigned char)data[3] == 0xC6) {
        const unsigned char *h = (const unsigned char *)data;
        unsigned long off = h[4] | h[5] << 8 | h[6] << 16 | (unsigned long)h[7] << 24;
        unsigned long size = h[8] | h[9] << 8 | h[10] << 16 | (unsigned long)h[11] << 24;
        if (off > n || size > n - off) {
            free(data);
            return NULL;
        }
        memmove(data, data + off, size);
        n = size;
    }
    *len = n;
    return data;
}

/* The last %%BoundingBox with numbers (so an "(atend)" box is taken from
 * the trailer). */
static int bounding_box(const char *data, size_t len, double box[4])
{
    static const char key[] = "%%BoundingBox:";
    int found = 0;
    size_t i = 0;
    while (i < len) {
        const char *line = data + i;
        const char *end = memchr(line, '\n', len - i);
        size_t n = end ? (size_t)(end - line) : len - i;
        if (n > sizeof key - 1 && memcmp(line, key, sizeof key - 1) == 0) {
            char buf[256];
            double b[4];
            size_t k = n < sizeof buf - 1 ? n : sizeof buf - 1;
            memcpy(buf, line, k);
            buf[k] = 0;
            if (sscanf(buf + sizeof key - 1, "%lf %lf %lf %lf", &b[0], &b[1], &b[2], &b[3]) == 4 &&
                b[2] > b[0] && b[3] > b[1]) {
                memcpy(box, b, sizeof b);
                found = 1;
            }
        }
        i += n + 1;
    }
    return found;
}

static void status_out(VGXContext ctxt, int status)
{
    (void)ctxt;
    if (status == VGX_STATUS_RUNNING)
        ++runs;
}

/* 1 when name has one page number conversion (%d, %3d, %03d ...), 0 when
 * it has none; -1 for any other conversion (%% stands for %). */
static int page_pattern(const char *name)
{
    int found = 0;
    for (; *name; ++name) {
        if (*name != '%')
            continue;
        if (name[1] == '%') {
            ++name;
            continue;
        }
        ++name;
        while (*name >= '0' && *name <= '9')
            ++name;
        if (*name != 'd' || found)
            return -1;
        found = 1;
    }
    return found;
}

/* -p N or -p N-M; 0 when the text is neither. */
static int page_range(const char *text, long *first, long *last)
{
    char *end;
    *first = strtol(text, &end, 10);
    if (end == text || *first < 1)
        return 0;
    *last = *first;
    if (*end == '-') {
        const char *m = end + 1;
        *last = strtol(m, &end, 10);
        if (end == m || *last < *first)
            return 0;
    }
    return *end == 0;
}

/* A page's picture: read back from the pixmap, or copied out of the
 * raster page as RGBA. */
struct picture {
    XImage *img;
    unsigned char *rgba;
};

/* What the run keeps of its pages: they are painted into a raster page in
 * memory (raster set), or into a pixmap for the window. */
struct pages {
    VGXContext raster;
    Display *dpy;
    Pixmap pixmap;
    unsigned int w, h;
    long first, last;    /* the pages asked for */
    const char *out;     /* the name, or the pattern with %d */
    int each;            /* out has %d: a file per page */
    int window;          /* the first page asked for is shown */
    long ended;          /* pages ended so far */
    long written;        /* pages written (or kept for the window) */
    Pixmap kept;         /* the page the window shows */
    struct picture pending; /* the picture at a freeze, until it is known to be a page */
};

/* The page as it stands; an empty picture when memory runs out. */
static struct picture grab(const struct pages *pg)
{
    struct picture p = {NULL, NULL};
    VGXRasterRec r;
    int x, y;
    if (!pg->raster) {
        p.img = XGetImage(pg->dpy, pg->pixmap, 0, 0, pg->w, pg->h, AllPlanes, ZPixmap);
        return p;
    }
    if (VGXGetRaster(pg->raster, &r) != 0)
        return p;
    p.rgba = malloc((size_t)r.width * (size_t)r.height * 4);
    if (!p.rgba)
        return p;
    for (y = 0; y < r.height; ++y) {
        const unsigned char *in = r.data + r.bytesPerLine * (unsigned long)y;
        unsigned char *out = p.rgba + (size_t)y * (size_t)r.width * 4;
        for (x = 0; x < r.width; ++x, out += 4) {
            if (r.format == VGX_RASTER_RGBA) {
                memcpy(out, in + 4 * x, 4);
            } else {
                memcpy(out, in + 3 * x, 3);
                out[3] = 255;
            }
        }
    }
    return p;
}

static int have(const struct picture *p) { return p->img || p->rgba; }

static void release(struct picture *p)
{
    if (p->img)
        XDestroyImage(p->img);
    free(p->rgba);
    p->img = NULL;
    p->rgba = NULL;
}

static int write_image(struct pages *pg, const struct picture *pic, const char *path)
{
    int screen = pg->dpy ? DefaultScreen(pg->dpy) : 0;
    if (pic->rgba ? zx_png_write_rgba(path, pic->rgba, pg->w, pg->h) != 0
                  : zx_png_write_ximage(path, pg->dpy, DefaultColormap(pg->dpy, screen),
                                        DefaultVisual(pg->dpy, screen), pic->img) != 0) {
        fprintf(stderr, "vgx-render: cannot write %s\n", path);
        failed = 1;
        return -1;
    }
    return 0;
}

/* Page number n is done: its picture is written (or kept for the window)
 * when it is one asked for. */
static void page_done(struct pages *pg, long n, const struct picture *pic)
{
    char path[4096];
    if (n < pg->first || n > pg->last || !have(pic))
        return;
    if (pg->window) {
        if (pg->written == 0) {
            GC gc = XCreateGC(pg->dpy, pg->pixmap, 0, NULL);
            pg->kept = XCreatePixmap(pg->dpy, pg->pixmap, pg->w, pg->h,
                                     (unsigned)DefaultDepth(pg->dpy, DefaultScreen(pg->dpy)));
            XPutImage(pg->dpy, pg->kept, gc, pic->img, 0, 0, 0, 0, pg->w, pg->h);
            XFreeGC(pg->dpy, gc);
            ++pg->written;
        }
        return;
    }
    if (pg->each) {
        snprintf(path, sizeof path, pg->out, (int)n);
        if (write_image(pg, pic, path) == 0)
            ++pg->written;
    } else if (pg->written == 0) {
        if (write_image(pg, pic, pg->out) == 0)
            ++pg->written;
    }
}

static int wanted(const struct pages *pg, long n)
{
    if (n < pg->first || n > pg->last)
        return 0;
    return pg->each || pg->written == 0;
}

static void erase(struct pages *pg)
{
    GC gc;
    if (pg->raster) {
        VGXResetRasterPage(pg->raster);
        return;
    }
    gc = XCreateGC(pg->dpy, pg->pixmap, 0, NULL);
    XSetForeground(pg->dpy, gc, WhitePixel(pg->dpy, DefaultScreen(pg->dpy)));
    XFillRectangle(pg->dpy, pg->pixmap, gc, 0, 0, pg->w, pg->h);
    XFreeGC(pg->dpy, gc);
}

/* The context freezes in the page device's EndPage (clientsync) with the
 * page still painted: the picture is taken, and once the context goes on
 * it was a page.  A context that quit freezes for good. */
static int take_pages(VGXContext ctxt, struct pages *pg)
{
    while (XVGXGetContextStatus(ctxt) == VGX_STATUS_FROZEN) {
        unsigned long before = runs;
        struct picture pic = {NULL, NULL};
        if (wanted(pg, pg->ended + 1))
            pic = grab(pg);
        XVGXUnfreezeContext(ctxt);
        if (runs == before) {
            /* quit: the picture is what the document left, a page only
               when it ended none */
            pg->pending = pic;
            return 0;
        }
        ++pg->ended;
        failed_on_page = 0;
        page_done(pg, pg->ended, &pic);
        release(&pic);
        /* The context erases the next page when it paints on it; erased
           now, what is left at the end is what was painted since. */
        erase(pg);
    }
    return 1;
}

/* True when nothing is painted: all white, or all transparent. */
static int blank(const struct pages *pg, const struct picture *pic)
{
    unsigned int x, y;
    if (pic->rgba) {
        const unsigned char *p = pic->rgba;
        size_t i, n = (size_t)pg->w * pg->h;
        for (i = 0; i < n; ++i, p += 4)
            if (p[3] != 0 && (p[0] != 255 || p[1] != 255 || p[2] != 255 || p[3] != 255))
                return 0;
        return 1;
    }
    for (y = 0; y < pg->h; ++y)
        for (x = 0; x < pg->w; ++x)
            if (XGetPixel(pic->img, (int)x, (int)y) != WhitePixel(pg->dpy, DefaultScreen(pg->dpy)))
                return 0;
    return 1;
}

int main(int argc, char **argv)
{
    double dpi = 72, box[4] = {0, 0, 612, 792};
    const char *out = NULL;
    int window = 0, antialias = -1, alpha = 0, i, running = 1;
    char *data, *png = NULL, prologue[1024];
    size_t len, pos;
    Display *dpy = NULL;
    int screen;
    unsigned int w, h;
    Pixmap pixmap = None;
    GC gc = NULL;
    VGXContext ctxt;
    struct pages pg;

    memset(&pg, 0, sizeof pg);
    pg.first = 1;
    pg.last = LONG_MAX;
    for (i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-r") == 0 && i + 1 < argc) {
            char *end;
            dpi = strtod(argv[++i], &end);
            if (*end || !(dpi > 0) || dpi > 10000)
                usage();
        } else if (strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else if (strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
            char *end;
            timeout = strtod(argv[++i], &end);
            if (*end || !(timeout >= 0) || timeout > 86400)
                usage();
        } else if (strcmp(argv[i], "-p") == 0 && i + 1 < argc) {
            if (!page_range(argv[++i], &pg.first, &pg.last))
                usage();
        } else if (strcmp(argv[i], "--window") == 0) {
            window = 1;
        } else if (strcmp(argv[i], "-a") == 0 || strcmp(argv[i], "--antialias") == 0) {
            antialias = 1;
        } else if (strcmp(argv[i], "--no-antialias") == 0) {
            antialias = 0;
        } else if (strcmp(argv[i], "--alpha") == 0) {
            alpha = 1;
        } else if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            usage();
        } else if (argv[i][0] == '-' && argv[i][1]) {
            usage();
        } else if (!file_name) {
            file_name = argv[i];
        } else {
            usage();
        }
    }
    if (!file_name)
        usage();
    if (out) {
        pg.each = page_pattern(out);
        if (pg.each < 0) {
            fprintf(stderr, "vgx-render: %s: only %%d may stand in an output name\n", out);
            return 2;
        }
    }
    data = read_file(file_name, &len);
    if (!data) {
        fprintf(stderr, "vgx-render: cannot read %s\n", file_name);
        return 1;
    }
    bounding_box(data, len, box);
    if (zx_picture_size("vgx-render", file_name, box[2] - box[0], box[3] - box[1], dpi, &w, &h) != 0) {
        free(data);
        return 1;
    }
    if (!window && !out)
        out = png = zx_png_default_name(file_name);
    if (!window && !out) {
        fprintf(stderr, "vgx-render: out of memory\n");
        free(data);
        return 1;
    }
    if (!window) {
        /* A PNG file needs no server: the page is painted in memory, at
           the resolution (the default matrix scales). */
        ctxt = VGXCreateRasterContext(alpha ? VGX_RASTER_RGBA : VGX_RASTER_RGB, (int)w, (int)h, dpi,
                                      dpi, text_out, error_out, NULL);
        if (!ctxt) {
            fprintf(stderr, "vgx-render: %s: cannot make a page of %ux%u pixels\n", file_name, w, h);
            free(data);
            free(png);
            return 1;
        }
        pg.raster = ctxt;
    } else {
        dpy = XOpenDisplay(NULL);
        if (!dpy) {
            fprintf(stderr, "vgx-render: cannot open the display\n");
            free(data);
            free(png);
            return 1;
        }
        screen = DefaultScreen(dpy);
        zx_trap_x_errors(dpy);
        pixmap = XCreatePixmap(dpy, RootWindow(dpy, screen), w, h, (unsigned)DefaultDepth(dpy, screen));
        if (zx_x_error(dpy)) {
            fprintf(stderr, "vgx-render: %s: the X server cannot make a picture of %ux%u pixels\n",
                    file_name, w, h);
            free(data);
            XCloseDisplay(dpy);
            return 1;
        }
        gc = XCreateGC(dpy, pixmap, 0, NULL);
        XSetForeground(dpy, gc, WhitePixel(dpy, screen));
        XFillRectangle(dpy, pixmap, gc, 0, 0, w, h);
        ctxt = XVGXCreateSimpleContext(dpy, pixmap, gc, 0, (int)h, text_out, error_out, NULL);
        if (!ctxt) {
            fprintf(stderr, "vgx-render: cannot make a PostScript context\n");
            free(data);
            free(png);
            return 1;
        }
    }
    /* PNG files are anti-aliased unless asked not to be, the window only
       when asked to be. */
    VGXSetAntialias(ctxt, window ? antialias == 1 : antialias != 0);
    VGXSetTimeLimit(ctxt, (unsigned long)(timeout * 1000));
    pg.dpy = dpy;
    pg.pixmap = pixmap;
    pg.w = w;
    pg.h = h;
    pg.out = out;
    pg.window = window;
    XVGXRegisterStatusProc(ctxt, status_out);
    XVGXSetStatusMask(ctxt, VGX_RUNNINGMASK, 0, 0);
    /* The page device carries the resolution and the box's corner, and its
       EndPage freezes the context at each page; the document may change
       the page device but not those (a display's page is not moved), and
       an EndPage of its own still freezes. */
    snprintf(prologue, sizeof prologue,
             "<< /HWResolution [%.6f %.6f] /PageOffset [%.6f %.6f]\n"
             "   /EndPage { exch pop 2 ne dup { clientsync } if } >> setpagedevice initgraphics\n"
             "/setpagedevice { dup length dict copy dup /HWResolution undef\n"
             "  dup /PageOffset undef dup /EndPage known {\n"
             "    dup /EndPage get [ exch /exec cvx /dup cvx { clientsync } /if cvx ] cvx\n"
             "    1 index exch /EndPage exch put } if\n"
             "  //setpagedevice } bind def\n",
             dpi, dpi, -box[0], -box[1]);
    VGXWritePostScript(ctxt, prologue, (unsigned)strlen(prologue));
    /* Line by line, so that an error is reported with its line. */
    for (pos = 0, current_line = 1; pos < len && running; ++current_line) {
        const char *nl = memchr(data + pos, '\n', len - pos);
        size_t n = nl ? (size_t)(nl - (data + pos)) + 1 : len - pos;
        VGXWritePostScript(ctxt, data + pos, (unsigned)n);
        running = take_pages(ctxt, &pg);
        pos += n;
    }
    if (running) {
        VGXWritePostScript(ctxt, "\n", 1);
        ending = 1;
        VGXEndInput(ctxt);
        VGXWaitContext(ctxt);
        take_pages(ctxt, &pg);
    }
    free(data);
    if (dpy)
        XSync(dpy, False);

    /* A document that ended no page (an EPS file) is one page as it stands;
       so is what was painted after the last page when an error cut that
       page short. */
    if (pg.ended == 0) {
        struct picture pic = pg.pending;
        pg.pending.img = NULL;
        pg.pending.rgba = NULL;
        if (!have(&pic) && wanted(&pg, 1))
            pic = grab(&pg);
        pg.ended = 1;
        page_done(&pg, 1, &pic);
        release(&pic);
    } else if (failed_on_page) {
        struct picture pic = grab(&pg);
        if (have(&pic) && !blank(&pg, &pic)) {
            ++pg.ended;
            page_done(&pg, pg.ended, &pic);
        }
        release(&pic);
    }
    release(&pg.pending);
    if (pg.written == 0) {
        if (pg.first > pg.ended)
            fprintf(stderr, "vgx-render: %s: no page %ld (the document has %ld)\n", file_name,
                    pg.first, pg.ended);
        else
            fprintf(stderr, "vgx-render: cannot write %s\n", out ? out : "the picture");
        failed = 1;
    } else if (!pg.each && pg.ended > 1 && !window) {
        fprintf(stderr, "vgx-render: %s: %ld pages; wrote page %ld to %s (\"%%d\" in the name writes each)\n",
                file_name, pg.ended, pg.first, out);
    }
    if (window && pg.kept) {
        zx_show_pixmap(dpy, pg.kept, w, h, file_name);
        XFreePixmap(dpy, pg.kept);
    }
    VGXDestroyContext(ctxt);
    if (dpy) {
        XFreeGC(dpy, gc);
        XFreePixmap(dpy, pixmap);
        XCloseDisplay(dpy);
    }
    free(png);
    return failed ? 1 : 0;
}
