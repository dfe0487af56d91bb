/*
 * vgx-run [file ...]: runs PostScript files, one after the other, in one
 * vgx context with no drawable, and writes what they print to standard
 * output.  With no file (or "-") it reads standard input.  PostScript
 * errors nobody caught are reported on standard error and make the exit
 * status 1; usage errors give 2.  Each file is a job of its own, bounded in
 * running time by --timeout SECONDS (30 by default, 0 for none); a file that
 * ends inside a string, procedure or binary sequence is an error.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vgx/vgx.h>

static int failed;
static int ending;           /* the file is over: what it leaves open is an error */
static const char *running;  /* the file's name */
static double timeout = 30;

static void text_out(VGXContext ctxt, const char *buf, unsigned long count)
{
    (void)ctxt;
    fwrite(buf, 1, count, stdout);
}

static void error_out(VGXContext ctxt, int code, unsigned long arg1, unsigned long arg2)
{
    (void)ctxt;
    if (code == VGX_ERR_PS && ending && strcmp((const char *)arg1, "syntaxerror") == 0) {
        fprintf(stderr, "vgx-run: %s: unexpected end of file\n", running);
        failed = 1;
    } else if (code == VGX_ERR_PS && strcmp((const char *)arg1, "timeout") == 0) {
        fprintf(stderr, "vgx-run: %s: stopped after running %g s (--timeout)\n", running, timeout);
        failed = 1;
    } else if (code == VGX_ERR_PS) {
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

static int run_stream(VGXContext ctxt, FILE *f, const char *name)
{
    char buf[65536];
    size_t n;
    running = name;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        VGXWritePostScript(ctxt, buf, (unsigned int)n);
    ending = 1;
    VGXEndInput(ctxt);
    ending = 0;
    return ferror(f) ? -1 : 0;
}

int main(int argc, char **argv)
{
    VGXContext ctxt;
    int i, first = 1, status = 0;
    if (argc > 2 && strcmp(argv[1], "--timeout") == 0) {
        char *end;
        timeout = strtod(argv[2], &end);
        if (*end || !(timeout >= 0) || timeout > 86400) {
            fprintf(stderr, "usage: vgx-run [--timeout SECONDS] [file ...]\n");
            return 2;
        }
        first = 3;
    }
    for (i = first; i < argc; ++i) {
        if (argv[i][0] == '-' && argv[i][1] != '\0') {
            fprintf(stderr, "usage: vgx-run [--timeout SECONDS] [file ...]\n");
            return 2;
        }
    }
    ctxt = XVGXCreateSimpleContext(NULL, 0, NULL, 0, 0, text_out, error_out, NULL);
    if (!ctxt) {
        fprintf(stderr, "vgx-run: no PostScript context (VGX_DISABLE is set?)\n");
        return 1;
    }
    VGXSetTimeLimit(ctxt, (unsigned long)(timeout * 1000));
    if (argc == first) {
        if (run_stream(ctxt, stdin, "standard input") != 0) status = 1;
    }
    for (i = first; i < argc; ++i) {
        FILE *f = strcmp(argv[i], "-") == 0 ? stdin : fopen(argv[i], "rb");
        if (!f) {
            fprintf(stderr, "vgx-run: cannot open %s\n", argv[i]);
            status = 1;
            continue;
        }
        if (run_stream(ctxt, f, strcmp(argv[i], "-") == 0 ? "standard input" : argv[i]) != 0) {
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
