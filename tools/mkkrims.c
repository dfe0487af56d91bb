/*
 * mkkrims: writes PostScript resource database files for directories of
 * PostScript fonts, so that the Krims locator can find them.
 *
 * For each directory given (or for all of them together, with -o) it reads
 * the Type 1 fonts (.pfa, .pfb) and font metrics (.afm) in it, takes each
 * font's FontName, FamilyName and FullName from the file's header, and
 * writes a "FontOutline" section, a "FontAFM" section and a "FontFamily"
 * section that groups the faces of each family.  Names and values are
 * escaped the way the locator unescapes them, and long entries are
 * continued over several lines, so that every string reads back exactly as
 * it was found.  The file is written beside its final name and renamed into
 * place, so a reader never sees half a file.
 */
#define _POSIX_C_SOURCE 200809L

#include <krims/krims.h>

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define MK_MAIN_FILE "Krims.upr"
/* Physical lines are kept well under the reader's 255-character cut. */
#define MK_LINE_WIDTH 200
/* How much of a font file is searched for its header. */
#define MK_HEADER_LIMIT (1024 * 1024)

enum mk_kind { MK_OUTLINE, MK_AFM };

/* One font file found. */
struct mk_font {
  enum mk_kind kind;
  char *path;        /* absolute, normalised */
  char *fontName;
  char *familyName;  /* may be null */
  char *fullName;    /* may be null */
  char *weight;      /* may be null */
  int italic;
};

struct mk_fonts {
  struct mk_font *items;
  size_t count, capacity;
};

static const char *mk_usage =
    "usage: mkkrims [-x] [-p prefix] [-o file] directory...\n"
    "\n"
    "Writes a PostScript resource database for the Type 1 fonts (.pfa, .pfb)\n"
    "and font metrics (.afm) found in each directory: a FontOutline, a FontAFM\n"
    "and a FontFamily section.  By default each directory gets its own\n"
    "\"" MK_MAIN_FILE "\", with file names relative to the directory.\n"
    "\n"
    "  -o file    write one file for all the directories given; names are\n"
    "             relative to the file's directory when the fonts lie under\n"
    "             it, absolute otherwise\n"
    "  -p prefix  write a prefix line: names are relative to prefix\n"
    "  -x         mark the file exclusive: the locator reads no other\n"
    "             resource file of its directory\n"
    "  --help     show this text\n";

static void mk_error(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  fputs("mkkrims: ", stderr);
  vfprintf(stderr, fmt, ap);
  fputc('\n', stderr);
  va_end(ap);
}

static void *mk_xmalloc(size_t n) {
  void *p = malloc(n ? n : 1);
  if (!p) {
    mk_error("out of memory");
    exit(1);
  }
  return p;
}

static void *mk_xrealloc(void *p, size_t n) {
  p = realloc(p, n ? n : 1);
  if (!p) {
    mk_error("out of memory");
    exit(1);
  }
  return p;
}

static char *mk_strndup(const char *s, size_t n) {
  char *p = mk_xmalloc(n + 1);
  memcpy(p, s, n);
  p[n] = '\0';
  return p;
}

static char *mk_strdup(const char *s) { return mk_strndup(s, strlen(s)); }

/* ---- Growable strings ---- */

struct mk_str {
  char *data;
  size_t len, cap;
};

static void mk_str_add(struct mk_str *s, const char *p, size_t n) {
  if (s->len + n + 1 > s->cap) {
    s->cap = (s->len + n + 1) * 2;
    s->data = mk_xrealloc(s->data, s->cap);
  }
  memcpy(s->data + s->len, p, n);
  s->len += n;
  s->data[s->len] = '\0';
}

static void mk_str_adds(struct mk_str *s, const char *p) { mk_str_add(s, p, strlen(p)); }

/* ---- Paths ---- */

/* Makes a path absolute (against the working directory) and removes ".",
 * ".." and repeated slashes, without touching the file system. */
static char *mk_normalise(const char *path) {
  struct mk_str full = {0};
  if (path[0] != '/') {
    char *cwd = getcwd(NULL, 0);
    if (!cwd) {
      mk_error("cannot determine the working directory: %s", strerror(errno));
      exit(1);
    }
    mk_str_adds(&full, cwd);
    mk_str_adds(&full, "/");
    free(cwd);
  }
  mk_str_adds(&full, path);

  char *out = mk_xmalloc(full.len + 2);
  size_t n = 0;
  const char *p = full.data;
  while (*p) {
    while (*p == '/') p++;
    const char *start = p;
    while (*p && *p != '/') p++;
    size_t len = (size_t)(p - start);
    if (len == 0 || (len == 1 && start[0] == '.')) continue;
    if (len == 2 && start[0] == '.' && start[1] == '.') {
      while (n > 0 && out[n - 1] != '/') n--;
      if (n > 0) n--;
      continue;
    }
    out[n++] = '/';
    memcpy(out + n, start, len);
    n += len;
  }
  if (n == 0) out[n++] = '/';
  out[n] = '\0';
  free(full.data);
  return out;
}

/* The directory part of a normalised path. */
static char *mk_dirname(const char *path) {
  const char *slash = strrchr(path, '/');
  if (!slash || slash == path) return mk_strdup("/");
  return mk_strndup(path, (size_t)(slash - path));
}

/* The name to write for `path`: relative to `base` when it lies under it,
 * else absolute. */
static const char *mk_relative(const char *path, const char *base) {
  size_t n = strlen(base);
  if (strcmp(base, "/") == 0) return path + 1;
  if (strncmp(path, base, n) == 0 && path[n] == '/') return path + n + 1;
  return path;
}

/* ---- Reading font headers ---- */

/* Reads at most MK_HEADER_LIMIT bytes of the cleartext part of a Type 1
 * font or of an AFM file; null when the file cannot be read. */
static char *mk_read_head(const char *path, int pfb, size_t *lenOut) {
  FILE *f = fopen(path, "rb");
  if (!f) return NULL;
  size_t limit = MK_HEADER_LIMIT;
  if (pfb) {
    unsigned char seg[6];
    if (fread(seg, 1, 6, f) != 6 || seg[0] != 0x80 || seg[1] != 1) {
      fclose(f);
      return NULL;
    }
    size_t segLen = (size_t)seg[2] | (size_t)seg[3] << 8 | (size_t)seg[4] << 16 |
                    (size_t)seg[5] << 24;
    if (segLen < limit) limit = segLen;
  }
  char *buf = mk_xmalloc(limit + 1);
  size_t n = fread(buf, 1, limit, f);
  fclose(f);
  buf[n] = '\0';
  *lenOut = n;
  return buf;
}

static int mk_is_delimiter(int c) {
  return c == '\0' || isspace(c) || strchr("()<>[]{}/%", c) != NULL;
}

/* Finds the key "/name" in PostScript text as a whole token; returns the
 * position just after it or null. */
static const char *mk_find_key(const char *text, size_t len, const char *key) {
  size_t klen = strlen(key);
  const char *end = text + len;
  for (const char *p = text; p + klen + 1 <= end; p++) {
    p = memchr(p, '/', (size_t)(end - p));
    if (!p || p + klen + 1 > end) return NULL;
    if (memcmp(p + 1, key, klen) == 0 && (p + klen + 1 == end || mk_is_delimiter((unsigned char)p[klen + 1])))
      return p + klen + 1;
  }
  return NULL;
}

/* Reads a PostScript literal name ("/Name") after a key. */
static char *mk_ps_name(const char *p, const char *end) {
  while (p < end && isspace((unsigned char)*p)) p++;
  if (p >= end || *p != '/') return NULL;
  p++;
  const char *start = p;
  while (p < end && !mk_is_delimiter((unsigned char)*p)) p++;
  if (p == start) return NULL;
  return mk_strndup(start, (size_t)(p - start));
}

/* Reads a PostScript string ("(text)", balanced parentheses, backslash
 * escapes) after a key. */
static char *mk_ps_string(const char *p, const char *end) {
  while (p < end && isspace((unsigned char)*p)) p++;
  if (p >= end || *p != '(') return NULL;
  p++;
  struct mk_str out = {0};
  mk_str_add(&out, "", 0);
  int depth = 1;
  while (p < end) {
    char c = *p++;
    if (c == '\\' && p < end) {
      char e = *p++;
      switch (e) {
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        case 'b': c = '\b'; break;
        case 'f': c = '\f'; break;
        case '\n': continue;
        case '\r':
          if (p < end && *p == '\n') p++;
          continue;
        default:
          if (e >= '0' && e <= '7') {
            int v = e - '0';
            for (int i = 0; i < 2 && p < end && *p >= '0' && *p <= '7'; i++) v = v * 8 + (*p++ - '0');
            c = (char)v;
          } else {
            c = e;
          }
      }
    } else if (c == '(') {
      depth++;
    } else if (c == ')') {
      if (--depth == 0) return out.data;
    }
    mk_str_add(&out, &c, 1);
  }
  free(out.data);
  return NULL;
}

static double mk_ps_number(const char *p, const char *end) {
  while (p < end && isspace((unsigned char)*p)) p++;
  return strtod(p, NULL);
}

/* Fills a font record from a Type 1 header; 0 when no FontName is found. */
static int mk_parse_type1(const char *text, size_t len, struct mk_font *font) {
  const char *end = text + len;
  const char *p = mk_find_key(text, len, "FontName");
  if (!p || !(font->fontName = mk_ps_name(p, end))) return 0;
  if ((p = mk_find_key(text, len, "FamilyName"))) font->familyName = mk_ps_string(p, end);
  if ((p = mk_find_key(text, len, "FullName"))) font->fullName = mk_ps_string(p, end);
  if ((p = mk_find_key(text, len, "Weight"))) font->weight = mk_ps_string(p, end);
  if ((p = mk_find_key(text, len, "ItalicAngle"))) font->italic = mk_ps_number(p, end) != 0.0;
  return 1;
}

/* Fills a font record from an AFM file; 0 when it is not one or has no
 * FontName. */
static int mk_parse_afm(const char *text, size_t len, struct mk_font *font) {
  if (len < 16 || strncmp(text, "StartFontMetrics", 16) != 0) return 0;
  const char *p = text, *end = text + len;
  while (p < end) {
    const char *eol = memchr(p, '\n', (size_t)(end - p));
    if (!eol) eol = end;
    const char *key = p, *keyEnd = p;
    while (keyEnd < eol && !isspace((unsigned char)*keyEnd)) keyEnd++;
    const char *value = keyEnd;
    while (value < eol && (*value == ' ' || *value == '\t')) value++;
    const char *valueEnd = eol;
    while (valueEnd > value && isspace((unsigned char)valueEnd[-1])) valueEnd--;
    size_t klen = (size_t)(keyEnd - key), vlen = (size_t)(valueEnd - value);
#define MK_KEY(k) (klen == sizeof k - 1 && memcmp(key, k, klen) == 0)
    if (MK_KEY("StartCharMetrics")) break;
    if (vlen > 0) {
      if (MK_KEY("FontName") && !font->fontName) font->fontName = mk_strndup(value, vlen);
      else if (MK_KEY("FamilyName") && !font->familyName) font->familyName = mk_strndup(value, vlen);
      else if (MK_KEY("FullName") && !font->fullName) font->fullName = mk_strndup(value, vlen);
      else if (MK_KEY("Weight") && !font->weight) font->weight = mk_strndup(value, vlen);
      else if (MK_KEY("ItalicAngle")) font->italic = strtod(value, NULL) != 0.0;
    }
#undef MK_KEY
    p = eol + 1;
  }
  return font->fontName != NULL;
}

static void mk_font_free(struct mk_font *font) {
  free(font->path);
  free(font->fontName);
  free(font->familyName);
  free(font->fullName);
  free(font->weight);
}

static int mk_has_suffix(const char *name, const char *suffix) {
  size_t n = strlen(name), s = strlen(suffix);
  if (n <= s) return 0;
  for (size_t i = 0; i < s; i++)
    if (tolower((unsigned char)name[n - s + i]) != suffix[i]) return 0;
  return 1;
}

/* Adds the fonts of one directory; 0 when the directory cannot be read. */
static int mk_scan_directory(const char *directory, struct mk_fonts *fonts) {
  char *base = mk_normalise(directory);
  DIR *d = opendir(base);
  if (!d) {
    mk_error("cannot read directory %s: %s", directory, strerror(errno));
    free(base);
    return 0;
  }
  struct dirent *e;
  while ((e = readdir(d))) {
    int pfa = mk_has_suffix(e->d_name, ".pfa"), pfb = mk_has_suffix(e->d_name, ".pfb");
    int afm = mk_has_suffix(e->d_name, ".afm");
    if (!pfa && !pfb && !afm) continue;
    struct mk_font font = {0};
    font.kind = afm ? MK_AFM : MK_OUTLINE;
    struct mk_str path = {0};
    mk_str_adds(&path, base);
    if (strcmp(base, "/") != 0) mk_str_adds(&path, "/");
    mk_str_adds(&path, e->d_name);
    font.path = path.data;
    struct stat st;
    if (stat(font.path, &st) != 0 || !S_ISREG(st.st_mode)) {
      mk_font_free(&font);
      continue;
    }
    size_t len = 0;
    char *head = mk_read_head(font.path, pfb, &len);
    int ok = head && (afm ? mk_parse_afm(head, len, &font) : mk_parse_type1(head, len, &font));
    free(head);
    if (!ok) {
      mk_error("warning: no FontName found in %s; left out", font.path);
      mk_font_free(&font);
      continue;
    }
    if (fonts->count == fonts->capacity) {
      fonts->capacity = fonts->capacity ? fonts->capacity * 2 : 64;
      fonts->items = mk_xrealloc(fonts->items, fonts->capacity * sizeof *fonts->items);
    }
    fonts->items[fonts->count++] = font;
  }
  closedir(d);
  free(base);
  return 1;
}

/* ---- Families ---- */

static char *mk_family_of(const struct mk_font *f) {
  if (f->familyName && *f->familyName) return mk_strdup(f->familyName);
  const char *dash = strchr(f->fontName, '-');
  return dash ? mk_strndup(f->fontName, (size_t)(dash - f->fontName)) : mk_strdup(f->fontName);
}

/* The face within the family: what the full name (or the font name) adds
 * to the family name, else the weight with "Italic", else "Regular". */
static char *mk_face_of(const struct mk_font *f, const char *family) {
  const char *candidates[2] = {f->fullName, f->fontName};
  size_t flen = strlen(family);
  for (int i = 0; i < 2; i++) {
    const char *c = candidates[i];
    if (!c || strncmp(c, family, flen) != 0) continue;
    c += flen;
    while (*c == ' ' || *c == '-') c++;
    if (*c) return mk_strdup(c);
    if (i == 0) return mk_strdup("Regular");
  }
  struct mk_str face = {0};
  if (f->weight && *f->weight) mk_str_adds(&face, f->weight);
  if (f->italic) mk_str_adds(&face, face.len ? " Italic" : "Italic");
  if (!face.len) mk_str_adds(&face, "Regular");
  return face.data;
}

struct mk_face {
  char *family, *face;
  const char *fontName;
};

static int mk_face_cmp(const void *a, const void *b) {
  const struct mk_face *x = a, *y = b;
  int c = strcmp(x->family, y->family);
  if (!c) c = strcmp(x->face, y->face);
  if (!c) c = strcmp(x->fontName, y->fontName);
  return c;
}

static int mk_font_cmp(const void *a, const void *b) {
  const struct mk_font *x = a, *y = b;
  if (x->kind != y->kind) return x->kind < y->kind ? -1 : 1;
  int c = strcmp(x->fontName, y->fontName);
  return c ? c : strcmp(x->path, y->path);
}

/* ---- Writing ---- */

/* Appends `s` with the escapes the reader resolves: backslash, "%", "="
 * always, "," when asked. */
static void mk_escape(struct mk_str *out, const char *s, int commas) {
  for (; *s; s++) {
    if (*s == '\\' || *s == '%' || *s == '=' || (commas && *s == ','))
      mk_str_add(out, "\\", 1);
    mk_str_add(out, s, 1);
  }
}

/* Text that cannot be written so that it reads back unchanged: line breaks
 * (there is no escape for them) and, at the end of a line, spaces or tabs
 * (the reader strips them). */
static int mk_writable(const char *s, int atLineEnd) {
  if (strchr(s, '\n')) return 0;
  size_t n = strlen(s);
  if (atLineEnd && n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t')) return 0;
  return 1;
}

/* Writes one logical line, continued with a trailing backslash so that no
 * physical line is longer than MK_LINE_WIDTH.  An escape pair is never cut. */
static void mk_put_line(FILE *out, const char *line) {
  size_t width = 0;
  for (const char *p = line; *p;) {
    size_t token = (p[0] == '\\' && p[1]) ? 2 : 1;
    if (width + token > MK_LINE_WIDTH) {
      fputs("\\\n", out);
      width = 0;
    }
    fwrite(p, 1, token, out);
    width += token;
    p += token;
  }
  fputc('\n', out);
}

static void mk_put_entry(FILE *out, const char *name, const char *value) {
  struct mk_str line = {0};
  mk_escape(&line, name, 1);
  mk_str_add(&line, "=", 1);
  mk_str_adds(&line, value);
  mk_put_line(out, line.data);
  free(line.data);
}

/* Writes one file section of the fonts of one kind. */
static void mk_put_file_section(FILE *out, const char *type, const struct mk_fonts *fonts,
                                enum mk_kind kind, const char *base) {
  fprintf(out, "%s\n", type);
  for (size_t i = 0; i < fonts->count; i++) {
    const struct mk_font *f = &fonts->items[i];
    if (f->kind != kind) continue;
    struct mk_str value = {0};
    mk_str_add(&value, "", 0);
    mk_escape(&value, mk_relative(f->path, base), 0);
    mk_put_entry(out, f->fontName, value.data);
    free(value.data);
  }
  fputs(".\n", out);
}

/* Collects one face per distinct font name, sorted by family and face. */
static struct mk_face *mk_collect_faces(const struct mk_fonts *fonts, size_t *countOut) {
  struct mk_face *faces = mk_xmalloc((fonts->count + 1) * sizeof *faces);
  size_t n = 0;
  for (size_t i = 0; i < fonts->count; i++) {
    const struct mk_font *f = &fonts->items[i];
    int seen = 0;
    for (size_t j = 0; j < n && !seen; j++) seen = strcmp(faces[j].fontName, f->fontName) == 0;
    if (seen) continue;
    char *family = mk_family_of(f);
    char *face = mk_face_of(f, family);
    /* A backslash next to a comma would make the pairs ambiguous to split. */
    if (strchr(face, '\\') || strchr(f->fontName, '\\') || !mk_writable(f->fontName, 1) ||
        !mk_writable(face, 0) || !mk_writable(family, 0)) {
      mk_error("warning: the family entry of %s cannot be written; left out", f->fontName);
      free(family);
      free(face);
      continue;
    }
    faces[n].family = family;
    faces[n].face = face;
    faces[n].fontName = f->fontName;
    n++;
  }
  if (n) qsort(faces, n, sizeof *faces, mk_face_cmp);
  *countOut = n;
  return faces;
}

static void mk_put_family_section(FILE *out, struct mk_face *faces, size_t n) {
  fprintf(out, "%s\n", KrimsFontFamily);
  for (size_t i = 0; i < n;) {
    struct mk_str value = {0};
    size_t j = i;
    for (; j < n && strcmp(faces[j].family, faces[i].family) == 0; j++) {
      if (j > i) mk_str_add(&value, ",", 1);
      mk_escape(&value, faces[j].face, 1);
      mk_str_add(&value, ",", 1);
      mk_escape(&value, faces[j].fontName, 1);
    }
    mk_put_entry(out, faces[i].family, value.data);
    free(value.data);
    i = j;
  }
  fputs(".\n", out);
}

/* Writes the database for `fonts` to `target`, atomically; 0 on failure. */
static int mk_write_database(const char *target, struct mk_fonts *fonts, const char *prefix,
                             int exclusive) {
  char *targetAbs = mk_normalise(target);
  char *base = prefix ? mk_normalise(prefix) : mk_dirname(targetAbs);
  int ok = 0;

  /* Leave out what cannot be written faithfully. */
  size_t kept = 0;
  for (size_t i = 0; i < fonts->count; i++) {
    struct mk_font *f = &fonts->items[i];
    if (!mk_writable(f->path, 1) || !mk_writable(f->fontName, 0)) {
      mk_error("warning: %s cannot be written to a resource file; left out", f->path);
      mk_font_free(f);
      continue;
    }
    fonts->items[kept++] = *f;
  }
  fonts->count = kept;
  if (fonts->count) qsort(fonts->items, fonts->count, sizeof *fonts->items, mk_font_cmp);
  size_t faceCount = 0;
  struct mk_face *faces = mk_collect_faces(fonts, &faceCount);
  int haveOutline = 0, haveAfm = 0;
  for (size_t i = 0; i < fonts->count; i++) {
    if (fonts->items[i].kind == MK_OUTLINE) haveOutline = 1;
    if (fonts->items[i].kind == MK_AFM) haveAfm = 1;
  }

  struct mk_str tmp = {0};
  mk_str_adds(&tmp, targetAbs);
  mk_str_adds(&tmp, ".XXXXXX");
  int fd = mkstemp(tmp.data);
  FILE *out = fd >= 0 ? fdopen(fd, "w") : NULL;
  if (!out) {
    mk_error("cannot write %s: %s", target, strerror(errno));
    if (fd >= 0) close(fd);
    goto done;
  }

  fprintf(out, "PS-Resources-%s1.0\n", exclusive ? "Exclusive-" : "");
  if (haveOutline) fprintf(out, "%s\n", KrimsFontOutline);
  if (haveAfm) fprintf(out, "%s\n", KrimsFontAFM);
  if (faceCount) fprintf(out, "%s\n", KrimsFontFamily);
  fputs(".\n", out);
  if (prefix) {
    /* The reader puts one "/" after the prefix text. */
    const char *text = strcmp(base, "/") == 0 ? "" : base;
    struct mk_str line = {0};
    mk_str_add(&line, "/", 1);
    mk_escape(&line, text, 0);
    mk_put_line(out, line.data);
    free(line.data);
  }
  if (haveOutline) mk_put_file_section(out, KrimsFontOutline, fonts, MK_OUTLINE, base);
  if (haveAfm) mk_put_file_section(out, KrimsFontAFM, fonts, MK_AFM, base);
  if (faceCount) mk_put_family_section(out, faces, faceCount);

  int writeFailed = ferror(out);
  if (fchmod(fileno(out), 0644) != 0) writeFailed = 1;
  if (fclose(out) != 0) writeFailed = 1;
  if (writeFailed) {
    mk_error("cannot write %s: %s", target, strerror(errno));
    unlink(tmp.data);
    goto done;
  }
  if (rename(tmp.data, targetAbs) != 0) {
    mk_error("cannot replace %s: %s", target, strerror(errno));
    unlink(tmp.data);
    goto done;
  }
  ok = 1;

done:
  for (size_t i = 0; i < faceCount; i++) {
    free(faces[i].family);
    free(faces[i].face);
  }
  free(faces);
  free(tmp.data);
  free(base);
  free(targetAbs);
  return ok;
}

static void mk_fonts_clear(struct mk_fonts *fonts) {
  for (size_t i = 0; i < fonts->count; i++) mk_font_free(&fonts->items[i]);
  fonts->count = 0;
}

int main(int argc, char **argv) {
  const char *output = NULL, *prefix = NULL;
  int exclusive = 0;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; i++) {
    const char *a = argv[i];
    if (strcmp(a, "--") == 0) {
      i++;
      break;
    } else if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
      fputs(mk_usage, stdout);
      return 0;
    } else if (strcmp(a, "-x") == 0) {
      exclusive = 1;
    } else if (strcmp(a, "-o") == 0 || strcmp(a, "-p") == 0) {
      if (i + 1 >= argc || !argv[i + 1][0]) {
        mk_error("%s needs an argument", a);
        fputs(mk_usage, stderr);
        return 2;
      }
      if (a[1] == 'o')
        output = argv[++i];
      else
        prefix = argv[++i];
    } else {
      mk_error("unknown option %s", a);
      fputs(mk_usage, stderr);
      return 2;
    }
  }
  if (i >= argc) {
    mk_error("no directory given");
    fputs(mk_usage, stderr);
    return 2;
  }
  if (prefix && !mk_writable(prefix, 1)) {
    mk_error("the prefix cannot be written to a resource file");
    return 2;
  }

  struct mk_fonts fonts = {0};
  int status = 0;
  if (output) {
    for (int d = i; d < argc; d++)
      if (!mk_scan_directory(argv[d], &fonts)) status = 1;
    if (status == 0 && !mk_write_database(output, &fonts, prefix, exclusive)) status = 1;
  } else {
    for (int d = i; d < argc; d++) {
      if (!mk_scan_directory(argv[d], &fonts)) {
        status = 1;
        continue;
      }
      struct mk_str target = {0};
      mk_str_adds(&target, argv[d]);
      mk_str_adds(&target, "/" MK_MAIN_FILE);
      if (!mk_write_database(target.data, &fonts, prefix, exclusive)) status = 1;
      free(target.data);
      mk_fonts_clear(&fonts);
    }
  }
  mk_fonts_clear(&fonts);
  free(fonts.items);
  return status;
}
