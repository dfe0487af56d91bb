/*
 * zt-match: the font that a program asking for a font name would get.
 *
 * The request takes the standard path: the configuration's rules for
 * requests, the built-in defaults, then matching against the installed
 * fonts, and the chosen font prepared with the rules for fonts.  One line
 * shows the choice (file, family, style); -v prints the whole prepared
 * pattern instead, and -s or -a list every font in order of closeness,
 * leaving out (-s) or keeping (-a) the fonts that add no character to those
 * before them.
 */
#define _POSIX_C_SOURCE 200809L

#include <zenolib/zenolib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include "zx_config_hint.h"

static const char *zm_usage =
    "usage: zt-match [-s] [-a] [-v] pattern\n"
    "\n"
    "Shows the installed font that best matches a font-name pattern such as\n"
    "Sans-12, Serif:bold or :lang=cyrillic, as\n"
    "\n"
    "  file: \"family\" \"style\"\n"
    "\n"
    "  -s  list the fonts in order of closeness, without those that add no\n"
    "      character to the ones before them\n"
    "  -a  list every font in order of closeness\n"
    "  -v  print each font's whole pattern\n";

/* Prints one font: its whole pattern with -v, else the one-line form. */
static void zm_print(const ZtPattern *font, int verbose) {
  if (verbose) {
    ZtPatternPrint(font);
    return;
  }
  const char *file = "(no file)", *family = "", *style = "";
  if (ZtPatternGetString(font, "file", 0, &file) == ZtResultMatch) {
    const char *slash = strrchr(file, '/');
    if (slash) file = slash + 1;
  }
  ZtPatternGetString(font, "family", 0, &family);
  ZtPatternGetString(font, "style", 0, &style);
  printf("%s: \"%s\" \"%s\"\n", file, family, style);
}

/* Every font in order of closeness to request, prepared for it; false when
 * memory runs out. */
static int zm_sorted(const ZtPattern *request, int trim, int verbose) {
  ZtFontSet *sets[2] = {ZtConfigGetFonts(NULL, ZtSetSystem), ZtConfigGetFonts(NULL, ZtSetApplication)};
  ZtResult result = ZtResultMatch;
  ZtFontSet *sorted = ZtFontSetSort(NULL, sets, 2, request, trim, NULL, &result);
  if (!sorted) {
    if (result == ZtResultTypeMismatch)
      fprintf(stderr, "zt-match: the pattern has a value of the wrong type\n");
    else if (!(sets[0] && sets[0]->nfont) && !(sets[1] && sets[1]->nfont))
      fprintf(stderr, "zt-match: no fonts are installed\n");
    else
      fprintf(stderr, "zt-match: out of memory\n");
    return 0;
  }
  int ok = 1;
  for (int i = 0; i < sorted->nfont && ok; i++) {
    ZtPattern *font = ZtFontRenderPrepare(NULL, request, sorted->fonts[i]);
    if (!font) {
      fprintf(stderr, "zt-match: out of memory\n");
      ok = 0;
      break;
    }
    zm_print(font, verbose);
    ZtPatternDestroy(font);
  }
  sorted->nfont = 0; /* the fonts belong to the configuration */
  ZtFontSetDestroy(sorted);
  return ok;
}

int main(int argc, char **argv) {
  int sort = 0, all = 0, verbose = 0;
  for (int i = 1; i < argc; i++)
    if (!strcmp(argv[i], "--help")) {
      fputs(zm_usage, stdout);
      return 0;
    }
  int c;
  while ((c = getopt(argc, argv, "savh")) != -1) {
    switch (c) {
      case 's': sort = 1; break;
      case 'a': all = 1; break;
      case 'v': verbose = 1; break;
      case 'h': fputs(zm_usage, stdout); return 0;
      default: fputs(zm_usage, stderr); return 2;
    }
  }
  if (optind != argc - 1) {
    fprintf(stderr, "zt-match: %s\n%s", optind < argc ? "one pattern only" : "no pattern given", zm_usage);
    return 2;
  }

  int status = 1;
  ZtPattern *request = ZtNameParse(argv[optind]);
  if (!request) goto out_of_memory;
  ZtInit();
  zx_config_hint("zt-match");
  if (!ZtConfigGetCurrent()) {
    fprintf(stderr, "zt-match: no font configuration could be made (is HOME set?)\n");
    goto done;
  }
  if (!ZtConfigSubstitute(NULL, request, ZtMatchPattern)) goto out_of_memory;
  ZtDefaultSubstitute(request);

  if (sort || all) {
    if (!zm_sorted(request, !all, verbose)) goto done;
  } else {
    ZtResult result = ZtResultMatch;
    ZtPattern *font = ZtFontMatch(NULL, request, &result);
    if (!font) {
      if (result == ZtResultMatch) goto out_of_memory;
      fprintf(stderr, "zt-match: %s\n",
              result == ZtResultNoMatch ? "no fonts are installed" : "the pattern has a value of the wrong type");
      goto done;
    }
    zm_print(font, verbose);
    ZtPatternDestroy(font);
  }
  status = 0;
  if (fflush(stdout) != 0) {
    perror("zt-match: writing the answer");
    status = 1;
  }
  goto done;

out_of_memory:
  fprintf(stderr, "zt-match: out of memory\n");
done:
  ZtPatternDestroy(request);
  return status;
}
