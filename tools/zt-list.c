/*
 * zt-list: lists the installed fonts that match a font-name pattern.
 *
 * Each distinct font is shown by the elements asked for (family and style
 * unless others are named), as font-name text, one per line and sorted so
 * that the output is the same from run to run.  With "file" among the
 * elements, each line starts with the font's file name.
 */
#include <zenolib/zenolib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "zx_config_hint.h"

static const char *zl_usage =
    "usage: zt-list [pattern] [element ...]\n"
    "\n"
    "Lists the fonts that match a font-name pattern (default \":\", every\n"
    "font), one line per distinct font, showing only the elements named\n"
    "(default: family style), sorted.  Examples:\n"
    "\n"
    "  zt-list                          families and styles of every font\n"
    "  zt-list : family                 the installed families\n"
    "  zt-list 'DejaVu Sans' style file the styles of one family, with files\n"
    "  zt-list :lang=cyrillic family    families that declare Cyrillic\n"
    "\n"
    "The configuration file is found as the library finds it (ZENOTYPE_FILE,\n"
    "ZENOTYPE_PATH, then the installed fonts.conf).\n";

static int zl_compare(const void *a, const void *b) {
  return strcmp(*(char *const *)a, *(char *const *)b);
}

/* Caller owns the result (free): "file: text", the text alone, or the
 * file alone; null when memory runs out. */
static char *zl_line(const ZtPattern *font) {
  char *text = ZtNameUnparse(font);
  if (!text) return NULL;
  const char *file;
  if (ZtPatternGetString(font, "file", 0, &file) != ZtResultMatch) return text;
  size_t n = strlen(file) + strlen(text) + 3;
  char *line = malloc(n);
  if (line) snprintf(line, n, *text ? "%s: %s" : "%s", file, text);
  free(text);
  return line;
}

/* Prints the sorted lines of fonts; false when memory runs out. */
static int zl_print(const ZtFontSet *fonts) {
  char **lines = malloc((size_t)(fonts->nfont ? fonts->nfont : 1) * sizeof *lines);
  if (!lines) return 0;
  int n = 0, ok = 1;
  for (int i = 0; i < fonts->nfont && ok; i++) {
    char *line = zl_line(fonts->fonts[i]);
    if (!line)
      ok = 0;
    else if (*line)
      lines[n++] = line;
    else
      free(line); /* the font has none of the elements asked for */
  }
  if (ok) {
    qsort(lines, (size_t)n, sizeof *lines, zl_compare);
    for (int i = 0; i < n; i++) puts(lines[i]);
  }
  for (int i = 0; i < n; i++) free(lines[i]);
  free(lines);
  return ok;
}

int main(int argc, char **argv) {
  int first = 1;
  if (argc > 1 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) {
    fputs(zl_usage, stdout);
    return 0;
  }
  if (argc > 1 && !strcmp(argv[1], "--")) {
    first = 2;
  } else if (argc > 1 && argv[1][0] == '-' && argv[1][1] == '-') {
    fprintf(stderr, "zt-list: unknown option %s\n%s", argv[1], zl_usage);
    return 2;
  }
  for (int i = first + 1; i < argc; i++)
    if (!ZtNameGetObjectType(argv[i])) {
      fprintf(stderr, "zt-list: unknown element \"%s\"\n", argv[i]);
      return 2;
    }

  int status = 1;
  ZtFontSet *fonts = NULL;
  ZtPattern *pattern = ZtNameParse(argc > first ? argv[first] : ":");
  ZtObjectSet *os = ZtObjectSetCreate();
  if (!pattern || !os) goto out_of_memory;
  for (int i = first + 1; i < argc; i++)
    if (!ZtObjectSetAdd(os, argv[i])) goto out_of_memory;
  if (os->nobject == 0 && (!ZtObjectSetAdd(os, "family") || !ZtObjectSetAdd(os, "style"))) goto out_of_memory;

  ZtInit();
  zx_config_hint("zt-list");
  if (!ZtConfigGetCurrent()) {
    fprintf(stderr, "zt-list: no font configuration could be made (is HOME set?)\n");
    goto done;
  }
  if (!(fonts = ZtFontList(NULL, pattern, os)) || !zl_print(fonts)) goto out_of_memory;
  status = 0;
  if (fflush(stdout) != 0) {
    perror("zt-list: writing the list");
    status = 1;
  }
  goto done;

out_of_memory:
  fprintf(stderr, "zt-list: out of memory\n");
done:
  ZtFontSetDestroy(fonts);
  ZtObjectSetDestroy(os);
  ZtPatternDestroy(pattern);
  return status;
}
