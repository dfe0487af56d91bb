/*
 * zt-cache: writes the "fonts.cache" file of font directories.
 *
 * A directory with a valid fonts.cache is read from it instead of being
 * scanned, which is what makes start-up fast.  This tool scans each
 * directory given, or every font directory of the configuration, together
 * with every directory below them, and writes its cache file.  Directories
 * whose cache is still valid are left alone unless -f is given.  A
 * directory that cannot be written is reported by name and the others are
 * still done; the exit status then says that something failed.
 */
#define _POSIX_C_SOURCE 200809L

#include <zenolib/zenolib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include "zx_config_hint.h"

static const char *zc_usage =
    "usage: zt-cache [-f] [-v] [dir ...]\n"
    "\n"
    "Writes the fonts.cache file of each directory given, or of every font\n"
    "directory of the configuration, and of every directory below them.\n"
    "\n"
    "  -f  rewrite caches that are still valid\n"
    "  -v  say what happens to each directory\n";

/* The walk: directories to do (a set, so that each is done once), how many
 * are done and what came of them. */
struct zc_walk {
  ZtStrSet *todo;
  int explicit_dirs; /* the first entries came from the command line */
  int force, verbose, progress;
  int done, written, valid, missing, failed, fonts;
  ZtBlanks *blanks;
  /* The directories done, by device and inode: a directory reached again
   * through a symbolic link (a loop makes endless new paths) is done once. */
  struct zc_seen { dev_t dev; ino_t ino; } *seen;
  size_t nseen, cap_seen;
};

/* The plural ending for a count of n. */
static const char *zc_s(int n) { return n == 1 ? "" : "s"; }

static int zc_is_dir(const char *path, struct stat *st) {
  return stat(path, st) == 0 && S_ISDIR(st->st_mode);
}

/* Records a directory as done: 1 when it is new, 0 when it was done
 * before, -1 when memory runs out. */
static int zc_first_visit(struct zc_walk *w, const struct stat *st) {
  for (size_t i = 0; i < w->nseen; i++)
    if (w->seen[i].dev == st->st_dev && w->seen[i].ino == st->st_ino) return 0;
  if (w->nseen == w->cap_seen) {
    size_t cap = w->cap_seen ? 2 * w->cap_seen : 64;
    struct zc_seen *more = realloc(w->seen, cap * sizeof *more);
    if (!more) return -1;
    w->seen = more;
    w->cap_seen = cap;
  }
  w->seen[w->nseen].dev = st->st_dev;
  w->seen[w->nseen].ino = st->st_ino;
  w->nseen++;
  return 1;
}

/* Queues every directory of dirs; false when memory runs out. */
static int zc_queue(struct zc_walk *w, ZtStrSet *dirs) {
  for (int i = 0; i < dirs->num; i++)
    if (!ZtStrSetAdd(w->todo, dirs->strs[i])) return 0;
  return 1;
}

static void zc_show_progress(const struct zc_walk *w) {
  if (!w->progress) return;
  printf("\r%d/%d director%s, %d font%s", w->done, w->todo->num, w->todo->num == 1 ? "y" : "ies", w->fonts,
         zc_s(w->fonts));
  fflush(stdout);
}

/* Reads the subdirectories of a directory whose cache is valid from the
 * cache; false when that fails. */
static int zc_read_valid(struct zc_walk *w, const char *dir, ZtFontSet *fonts, ZtStrSet *subdirs) {
  size_t n = strlen(dir) + sizeof "/fonts.cache";
  char *file = malloc(n);
  if (!file) return 0;
  snprintf(file, n, "%s/fonts.cache", dir);
  int ok = ZtFileCacheReadDir(fonts, subdirs, file);
  free(file);
  if (ok) {
    w->valid++;
    w->fonts += fonts->nfont;
    if (w->verbose) printf("%s: up to date, %d font%s\n", dir, fonts->nfont, zc_s(fonts->nfont));
  }
  return ok;
}

/* Does one directory; false only when memory runs out. */
static int zc_directory(struct zc_walk *w, int index) {
  const char *dir = w->todo->strs[index];
  struct stat st;
  if (!zc_is_dir(dir, &st)) {
    if (index < w->explicit_dirs) {
      fprintf(stderr, "%szt-cache: %s: not a directory\n", w->progress ? "\n" : "", dir);
      w->failed++;
    } else {
      w->missing++;
      if (w->verbose) printf("%s: not present\n", dir);
    }
    return 1;
  }
  int first = zc_first_visit(w, &st);
  if (first <= 0) {
    if (first == 0 && w->verbose) printf("%s: done already under another name\n", dir);
    w->done++;
    return first == 0;
  }
  ZtFontSet *fonts = ZtFontSetCreate();
  ZtStrSet *subdirs = ZtStrSetCreate();
  int ok = fonts && subdirs;
  if (ok && !w->force && ZtDirCacheValid(dir)) {
    if (zc_read_valid(w, dir, fonts, subdirs)) goto queue;
    /* A valid cache that cannot be read is written anew from a walk. */
    ZtFontSetDestroy(fonts);
    ZtStrSetDestroy(subdirs);
    fonts = ZtFontSetCreate();
    subdirs = ZtStrSetCreate();
    ok = fonts && subdirs;
  }
  if (ok && !ZtDirScan(fonts, subdirs, NULL, w->blanks, dir, ZtTrue)) {
    fprintf(stderr, "%szt-cache: %s: cannot scan the directory\n", w->progress ? "\n" : "", dir);
    w->failed++;
  } else if (ok && !ZtDirSave(fonts, subdirs, dir)) {
    fprintf(stderr, "%szt-cache: %s: cannot write %s/fonts.cache\n", w->progress ? "\n" : "", dir, dir);
    w->failed++;
  } else if (ok) {
    w->written++;
    w->fonts += fonts->nfont;
    if (w->verbose) printf("%s: written, %d font%s\n", dir, fonts->nfont, zc_s(fonts->nfont));
  }
queue:
  ok = ok && zc_queue(w, subdirs);
  ZtFontSetDestroy(fonts);
  ZtStrSetDestroy(subdirs);
  w->done++;
  zc_show_progress(w);
  return ok;
}

int main(int argc, char **argv) {
  struct zc_walk w;
  memset(&w, 0, sizeof w);
  for (int i = 1; i < argc; i++)
    if (!strcmp(argv[i], "--help")) {
      fputs(zc_usage, stdout);
      return 0;
    }
  int c;
  while ((c = getopt(argc, argv, "fvh")) != -1) {
    switch (c) {
      case 'f': w.force = 1; break;
      case 'v': w.verbose = 1; break;
      case 'h': fputs(zc_usage, stdout); return 0;
      default: fputs(zc_usage, stderr); return 2;
    }
  }
  /* Progress goes over one terminal line; verbose lines are progress of
   * their own. */
  w.progress = !w.verbose && isatty(STDOUT_FILENO);

  /* The configuration is read for its directories and blanks only: the
   * fonts are scanned here, directory by directory. */
  ZtConfig *config = ZtInitLoadConfig();
  zx_config_hint("zt-cache");
  if (!config) {
    fprintf(stderr, "zt-cache: no font configuration could be made (is HOME set?)\n");
    return 1;
  }
  w.blanks = ZtConfigGetBlanks(config);
  if (!(w.todo = ZtStrSetCreate())) goto out_of_memory;
  for (int i = optind; i < argc; i++)
    if (!ZtStrSetAdd(w.todo, argv[i])) goto out_of_memory;
  w.explicit_dirs = w.todo->num;
  if (optind == argc) {
    ZtStrList *dirs = ZtConfigGetFontDirs(config);
    if (!dirs) goto out_of_memory;
    const char *dir;
    while ((dir = ZtStrListNext(dirs)))
      if (!ZtStrSetAdd(w.todo, dir)) {
        ZtStrListDone(dirs);
        goto out_of_memory;
      }
    ZtStrListDone(dirs);
  }

  zc_show_progress(&w);
  for (int i = 0; i < w.todo->num; i++)
    if (!zc_directory(&w, i)) goto out_of_memory;
  if (w.progress) putchar('\n');
  printf("zt-cache: %d director%s, %d font%s: %d written, %d up to date, %d not present, %d failed\n", w.done,
         w.done == 1 ? "y" : "ies", w.fonts, zc_s(w.fonts), w.written, w.valid, w.missing, w.failed);
  ZtStrSetDestroy(w.todo);
  ZtConfigDestroy(config);
  free(w.seen);
  if (fflush(stdout) != 0) {
    perror("zt-cache: writing the summary");
    return 1;
  }
  return w.failed ? 1 : 0;

out_of_memory:
  fprintf(stderr, "%szt-cache: out of memory\n", w.progress ? "\n" : "");
  ZtStrSetDestroy(w.todo);
  ZtConfigDestroy(config);
  return 1;
}
