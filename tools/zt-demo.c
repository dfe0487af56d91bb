/* zt-demo: a short tour of what zenolib can do so far.
 *
 * Builds a request pattern in one call, reads its values back through the
 * typed getters, and counts what two small character sets share.  With
 * ZT_DEBUG=512 it ends with the memory accounting table. */
#include <zenolib/zenolib.h>

#include <stdio.h>

/* Adds the code points first..last to cs; false when memory runs out. */
static int add_range(ZtCharSet* cs, uint32_t first, uint32_t last) {
  for (uint32_t c = first; c <= last; c++)
    if (!ZtCharSetAddChar(cs, c)) return 0;
  return 1;
}

int main(void) {
  int status = 1;
  ZtCharSet* latin = ZtCharSetCreate();  /* Basic Latin letters and digits */
  ZtCharSet* greek = ZtCharSetCreate();  /* Greek capitals, plus A to F */
  ZtCharSet* both = NULL;
  ZtPattern* pattern = NULL;
  if (!latin || !greek || !add_range(latin, '0', '9') || !add_range(latin, 'A', 'Z') ||
      !add_range(latin, 'a', 'z') || !add_range(greek, 0x391, 0x3A9) || !add_range(greek, 'A', 'F'))
    goto done;

  printf("zenolib debug switches: %d (set ZT_DEBUG to change)\n", ZtDebug());

  pattern = ZtPatternBuild(NULL,
                           "family", ZtTypeString, "DejaVu Sans",
                           "family", ZtTypeString, "Sans",
                           "size", ZtTypeDouble, 12.0,
                           "antialias", ZtTypeBool, ZtTrue,
                           "charset", ZtTypeCharSet, latin,
                           (const char*)NULL);
  if (!pattern) goto done;

  printf("pattern with %d elements:\n", pattern->count);
  const char* family;
  for (int i = 0; ZtPatternGetString(pattern, "family", i, &family) == ZtResultMatch; i++)
    printf("  family[%d] = %s\n", i, family);
  double size;
  if (ZtPatternGetDouble(pattern, "size", 0, &size) == ZtResultMatch) printf("  size = %g\n", size);
  int pixels;
  if (ZtPatternGetInteger(pattern, "size", 0, &pixels) == ZtResultMatch)
    printf("  size as an integer = %d\n", pixels);
  ZtBool antialias;
  if (ZtPatternGetBool(pattern, "antialias", 0, &antialias) == ZtResultMatch)
    printf("  antialias = %s\n", antialias ? "true" : "false");
  ZtCharSet* coverage;
  if (ZtPatternGetCharSet(pattern, "charset", 0, &coverage) == ZtResultMatch)
    printf("  charset: %d code points, shared with the caller (%d references)\n",
           ZtCharSetCount(coverage), coverage->ref);
  printf("  weight: %s\n",
         ZtPatternGetInteger(pattern, "weight", 0, &pixels) == ZtResultNoMatch ? "not set" : "set");

  both = ZtCharSetUnion(latin, greek);
  if (!both) goto done;
  printf("charsets: latin %d, greek %d, in both %d, latin only %d, union %d\n",
         ZtCharSetCount(latin), ZtCharSetCount(greek), ZtCharSetIntersectCount(latin, greek),
         ZtCharSetSubtractCount(latin, greek), ZtCharSetCount(both));
  printf("U+03A9 %s in the union, U+00E9 %s\n", ZtCharSetHasChar(both, 0x3A9) ? "is" : "is not",
         ZtCharSetHasChar(both, 0xE9) ? "is" : "is not");
  status = 0;

done:
  if (status) fprintf(stderr, "zt-demo: out of memory\n");
  if (pattern) ZtPatternDestroy(pattern);
  ZtCharSetDestroy(both);
  ZtCharSetDestroy(greek);
  ZtCharSetDestroy(latin);
  if (ZtDebug() & ZT_DBG_MEMORY) ZtMemReport(); /* everything returned */
  return status;
}
