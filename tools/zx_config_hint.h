/* What a tool says when zenolib finds no configuration file: run from a
 * build with nothing installed, a program sees only the library's "Cannot
 * load default config file" and then no fonts, so the tools add the one
 * line that says what to do.  Over the public interface only. */
#ifndef ZX_CONFIG_HINT_H
#define ZX_CONFIG_HINT_H

#include <stdio.h>
#include <zenolib/zenolib.h>

static void zx_config_hint(const char *tool) {
  char *file = ZtConfigFilename(NULL);
  if (!file)
    fprintf(stderr,
            "%s: no configuration file found: set ZENOTYPE_FILE to the zenolib/fonts.conf shipped with the "
            "sources, or install the libraries\n",
            tool);
  ZtStrFree(file);
}

#endif /* ZX_CONFIG_HINT_H */
