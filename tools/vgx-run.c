/*
 * vgx-run [file ...]: runs PostScript files, one after the other, in one
 * vgx context with no drawable, and writes what they print to standard
 * output.  With no file (or "-") it reads standard input.  PostScript
 * errors nobody caught are reported on standard error and make the exit
 * status 1; usage errors give 2.
 */
#include <stdio.h>
#include <string.h>

#include <vgx/vgx.h>

static int failed;

static void text_out(VGXContext ctxt, const char *buf, unsigned long count)
{
    (void)ctxt;
    fwrite(buf, 1, count, stdout);
}

static void error_out(VGXContext ctxt, int code, unsigned long arg1, unsigned long arg2)
{
    (void)ctxt;
    if (code == VGX_ERR_PS) {
        fprintf(stderr, "%%%%[ Error: %s; OffendingCommand: %s ]%%%%\n",
                (const char *)arg1, (const char *)arg2);
        failed = 1;
    } else if (code == VGX_ERR_WARNING) {
        fprintf(stderr, "vgx-run: warning: %s\n", (const char *)arg1);
    } else {
        fprintf(stderr, "vgx-run: error %d\n", code);
        failed = 1;
    }
}

static int run_stream(VGXContext ctxt, FILE *f)
{
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        VGXWritePostScript(ctxt, buf, (unsigned int)n);
    /* A name or number at the very end waits for its delimiter. */
    VGXWritePostScript(ctxt, "\n", 1);
    return ferror(f) ? -1 : 0;
}

int main(int argc, char **argv)
{
    VGXContext ctxt;
    int i, status = 0;
    for (i = 1; i < argc; ++i) {
        if (argv[i][0] == '-' && argv[i][1] != '\0') {
            fprintf(stderr, "usage: vgx-run [file ...]\n");
            return 2;
        }
    }
    ctxt = XVGXCreateSimpleContext(NULL, 0, NULL, 0, 0, text_out, error_out, NULL);
    if (!ctxt) {
        fprintf(stderr, "vgx-run: no PostScript context (VGX_DISABLE is set?)\n");
        return 1;
    }
    if (argc == 1) {
        if (run_stream(ctxt, stdin) != 0) status = 1;
    }
    for (i = 1; i < argc; ++i) {
        FILE *f = strcmp(argv[i], "-") == 0 ? stdin : fopen(argv[i], "rb");
        if (!f) {
            fprintf(stderr, "vgx-run: cannot open %s\n", argv[i]);
            status = 1;
            continue;
        }
        if (run_stream(ctxt, f) != 0) {
            fprintf(stderr, "vgx-run: cannot read %s\n", argv[i]);
            status = 1;
        }
        if (f != stdin) fclose(f);
    }
    VGXFlushContext(ctxt);
    fflush(stdout);
    VGXDestroyContext(ctxt);
    return status || failed ? 1 : 0;
}
