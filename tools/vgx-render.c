/*
 * vgx-render [-r dpi] [-o out.png] [--window] file: renders a PostScript
 * or EPS file into a pixmap on the display named by DISPLAY and writes it
 * as a PNG (by default the file's name with ".png"), or shows it in a
 * window.  The picture is the file's bounding box when it has one, else a
 * letter page, at dpi pixels per inch (72 by default).  PostScript errors
 * are reported with the offending command and the line, and make the exit
 * status 1; usage errors give 2.
 */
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

static void usage(void)
{
    fprintf(stderr, "usage: vgx-render [-r dpi] [-o out.png] [--timeout seconds] [--window] file\n");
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
        failed = 1;
    } else if (code == VGX_ERR_PS && strcmp((const char *)arg1, "timeout") == 0) {
        fprintf(stderr, "vgx-render: %s:%ld: stopped after running %g s (--timeout)\n", file_name,
                current_line, timeout);
        failed = 1;
    } else if (code == VGX_ERR_PS) {
        fprintf(stderr, "vgx-render: %s:%ld: %s; offending command: %s\n", file_name, current_line,
                (const char *)arg1, (const char *)arg2);
        failed = 1;
    } else if (code == VGX_ERR_WARNING) {
        fprintf(stderr, "vgx-render: %s:%ld: warning: %s\n", file_name, current_line,
                (const char *)arg1);
    } else {
        fprintf(stderr, "vgx-render: %s: error %d\n", file_name, code);
        failed = 1;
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

int main(int argc, char **argv)
{
    double dpi = 72, box[4] = {0, 0, 612, 792};
    const char *out = NULL;
    int window = 0, i;
    char *data, *png = NULL, prologue[256];
    size_t len, pos;
    Display *dpy;
    int screen;
    unsigned int w, h;
    Pixmap pixmap;
    GC gc;
    VGXContext ctxt;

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
        } else if (strcmp(argv[i], "--window") == 0) {
            window = 1;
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
    dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "vgx-render: cannot open the display\n");
        free(data);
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
        return 1;
    }
    VGXSetTimeLimit(ctxt, (unsigned long)(timeout * 1000));
    snprintf(prologue, sizeof prologue, "%.6f dup scale %.6f %.6f translate\n", dpi / 72, -box[0],
             -box[1]);
    VGXWritePostScript(ctxt, prologue, (unsigned)strlen(prologue));
    /* Line by line, so that an error is reported with its line. */
    for (pos = 0, current_line = 1; pos < len; ++current_line) {
        const char *nl = memchr(data + pos, '\n', len - pos);
        size_t n = nl ? (size_t)(nl - (data + pos)) + 1 : len - pos;
        VGXWritePostScript(ctxt, data + pos, (unsigned)n);
        pos += n;
    }
    VGXWritePostScript(ctxt, "\n", 1);
    ending = 1;
    VGXEndInput(ctxt);
    VGXWaitContext(ctxt);
    free(data);
    XSync(dpy, False);

    if (window) {
        zx_show_pixmap(dpy, pixmap, w, h, file_name);
    } else {
        XImage *img = XGetImage(dpy, pixmap, 0, 0, w, h, AllPlanes, ZPixmap);
        if (!out)
            out = png = zx_png_default_name(file_name);
        if (!img || !out ||
            zx_png_write_ximage(out, dpy, DefaultColormap(dpy, screen), DefaultVisual(dpy, screen),
                                img) != 0) {
            fprintf(stderr, "vgx-render: cannot write %s\n", out ? out : "the picture");
            failed = 1;
        }
        if (img)
            XDestroyImage(img);
    }
    VGXDestroyContext(ctxt);
    XFreeGC(dpy, gc);
    XFreePixmap(dpy, pixmap);
    XCloseDisplay(dpy);
    free(png);
    return failed ? 1 : 0;
}
