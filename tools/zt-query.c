/*
 * zt-query: what the library makes of font files.
 *
 * Every face of each file is read with FreeType as a directory scan reads
 * it and printed as font-name text, one line per face.  Coverage counts
 * empty glyphs only for the configuration's blank code points, as a scan
 * does, so the answer is the one the fonts would get when installed.
 */
#include <zenolib/zenolib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "zx_config_hint.h"

static const char *zq_usage =
    "usage: zt-query file ...\n"
    "\n"
    "Prints every face of each font file as font-name text, one line per\n"
    "face: names, style, weight, slant, spacing, sizes, coverage (charset)\n"
    "and the code pages the file declares (lang).\n";

/* Prints the faces of file; false when it has none to print. */
static int zq_file(const char *file, ZtBlanks *blanks) {
  int count = 1;
  for (int id = 0; id < count; id++) {
    ZtPattern *face = ZtFreeTypeQuery(file, id, blanks, &count);
    if (!face) {
      fprintf(stderr, id == 0 ? "zt-query: %s: not a font file, or unreadable\n"
                              : "zt-query: %s: face %d cannot be read\n",
              file, id);
      return 0;
    }
    char *text = ZtNameUnparse(face);
    ZtPatternDestroy(face);
    if (!text) {
      fprintf(stderr, "zt-query: out of memory\n");
      return 0;
    }
    puts(text);
    free(text);
  }
  return 1;
}

int main(int argc, char **argv) {
  int first = 1;
  if (argc > 1 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) {
    fputs(zq_usage, stdout);
    return 0;
  }
  if (argc > 1 && !strcmp(argv[1], "--")) first = 2;
  else if (argc > 1 && argv[1][0] == '-' && argv[1][1]) {
    fprintf(stderr, "zt-query: unknown option %s\n%s", argv[1], zq_usage);
    return 2;
  }
  if (first >= argc) {
    fprintf(stderr, "zt-query: no file given\n%s", zq_usage);
    return 2;
  }

  /* The configuration only lends its blanks: no font is scanned. */
  ZtConfig *config = ZtInitLoadConfig();
  zx_config_hint("zt-query");
  ZtBlanks *blanks = config ? ZtConfigGetBlanks(config) : NULL;
  int status = 0;
  for (int i = first; i < argc; i++)
    if (!zq_file(argv[i], blanks)) status = 1;
  ZtConfigDestroy(config);
  if (fflush(stdout) != 0) {
    perror("zt-query: writing the faces");
    return 1;
  }
  return status;
}
