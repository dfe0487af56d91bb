/*
 * zenolib: font configuration and matching.
 *
 * The flat C interface of the library: typed values and patterns, strings,
 * character sets, font names, matching, configurations and their rules,
 * font scanning and cache files.  Every function is exported with ZT_API;
 * records are plain C structs whose fields callers may read.
 */
#ifndef ZENOLIB_ZENOLIB_H
#define ZENOLIB_ZENOLIB_H

#include <stdarg.h>
#include <stdint.h>

/* FreeType's own declaration of FT_Face: programs that include FreeType
 * too, before or after this header, see one typedef (the pkg-config file
 * requires freetype2 for its include path). */
#include <ft2build.h>
#include FT_FREETYPE_H

#if defined(__GNUC__)
#define ZT_API __attribute__((visibility("default")))
#else
#define ZT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Shared types ---------------------------------------------------- */

/* Success results: 32-bit, ZtFalse 0 and ZtTrue 1. */
typedef int ZtBool;
#define ZtFalse 0
#define ZtTrue 1

/* Enumerations are 32-bit integers; C++11 and later get the base type
 * spelled out so that codes outside the listed ones stay well-defined
 * values (earlier C++ has no fixed base: there the enums are plain). */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define ZT_ENUM_INT : int
#else
#define ZT_ENUM_INT
#endif

/* Value type codes; the numbers are part of the interface. */
typedef enum _ZtType ZT_ENUM_INT {
  ZtTypeVoid = 0,
  ZtTypeInteger = 1,
  ZtTypeDouble = 2,
  ZtTypeString = 3,
  ZtTypeBool = 4,
  ZtTypeMatrix = 5,
  ZtTypeCharSet = 6,
  ZtTypeFTFace = 7
} ZtType;

/* Results of lookups and matching. */
typedef enum _ZtResult ZT_ENUM_INT {
  ZtResultMatch = 0,        /* found */
  ZtResultNoMatch = 1,      /* no element with that name */
  ZtResultTypeMismatch = 2, /* the value exists but has another type */
  ZtResultNoId = 3          /* the element has fewer values than asked for */
} ZtResult;

/* ---- Matrices --------------------------------------------------------- */

/* The 2x2 transformation [[xx, xy], [yx, yy]]. */
typedef struct _ZtMatrix {
  double xx, xy, yx, yy;
} ZtMatrix;

/* Caller owns the result (release with ZtMatrixFree); null for a null
 * argument or when memory runs out. */
ZT_API ZtMatrix* ZtMatrixCopy(const ZtMatrix* m);
/* Releases a matrix made by ZtMatrixCopy; null is ignored. */
ZT_API void ZtMatrixFree(ZtMatrix* m);
/* True for the same pointer (also both null) or four equal coefficients. */
ZT_API ZtBool ZtMatrixEqual(const ZtMatrix* a, const ZtMatrix* b);
/* result = a x b; result may be a or b. */
ZT_API void ZtMatrixMultiply(ZtMatrix* result, const ZtMatrix* a, const ZtMatrix* b);
/* m = [[c, -s], [s, c]] x m, for the cosine c and sine s of an angle. */
ZT_API void ZtMatrixRotate(ZtMatrix* m, double c, double s);
/* m = [[sx, 0], [0, sy]] x m. */
ZT_API void ZtMatrixScale(ZtMatrix* m, double sx, double sy);
/* m = [[1, sh], [sv, 1]] x m. */
ZT_API void ZtMatrixShear(ZtMatrix* m, double sh, double sv);

/* ---- Strings ---------------------------------------------------------- */

/* Caller owns the result (release with ZtStrFree); null for a null
 * argument or when memory runs out. */
ZT_API char* ZtStrCopy(const char* s);
/* Caller owns the result (release with ZtStrFree): s1 followed by s2;
 * null when memory runs out.  Both arguments must be non-null. */
ZT_API char* ZtStrPlus(const char* s1, const char* s2);
/* Releases a string made by this library's string functions; null is
 * ignored. */
ZT_API void ZtStrFree(char* s);
/* ASCII case-insensitive order: negative, 0 (equal) or positive. */
ZT_API int ZtStrCmpIgnoreCase(const char* s1, const char* s2);

/* ---- UTF-8 ------------------------------------------------------------ */

/* Decodes one character of at most len bytes into *dst: the number of bytes
 * used (1 to 6), -1 for malformed input, 0 when len is 0 (*dst untouched). */
ZT_API int ZtUtf8ToUcs4(const char* src, int* dst, int len);
/* Checks and measures len bytes of UTF-8: *nchar characters, *wchar the
 * bytes (1, 2 or 4) that hold the largest code point.  False, with neither
 * output written, when a character is malformed. */
ZT_API ZtBool ZtUtf8Len(const char* src, int len, int* nchar, int* wchar);

/* ---- String buffers --------------------------------------------------- */

/* A growable byte buffer owned by its caller (usually on the stack); it
 * starts in caller storage and moves to the heap when that is full.  Not
 * NUL-terminated while in use. */
typedef struct _ZtStrBuf {
  char* buf;        /* current storage */
  ZtBool allocated; /* buf is a heap block of this buffer */
  ZtBool failed;    /* growing failed at least once */
  int len;          /* bytes stored */
  int size;         /* capacity of buf */
} ZtStrBuf;

/* Starts buf in the caller's storage init of size bytes (may be null, 0);
 * the buffer never frees init. */
ZT_API void ZtStrBufInit(ZtStrBuf* buf, char* init, int size);
/* Appends one byte; false (with failed set and the contents kept) when the
 * storage cannot grow. */
ZT_API ZtBool ZtStrBufChar(ZtStrBuf* buf, char c);
/* Appends the bytes of s without its NUL; false at the first byte that
 * cannot be appended. */
ZT_API ZtBool ZtStrBufString(ZtStrBuf* buf, const char* s);
/* Appends len bytes; false at the first byte that cannot be appended. */
ZT_API ZtBool ZtStrBufData(ZtStrBuf* buf, const char* data, int len);
/* Caller owns the result (release with free): the bytes held and a NUL, or
 * null when memory runs out.  The buffer is destroyed either way. */
ZT_API char* ZtStrBufDone(ZtStrBuf* buf);
/* Releases the buffer's heap storage, if any, leaving it empty. */
ZT_API void ZtStrBufDestroy(ZtStrBuf* buf);

/* ---- String sets and their iterators ---------------------------------- */

/* A reference-counted set of unique strings in insertion order. */
typedef struct _ZtStrSet {
  int ref;    /* references: the creator's and one per live ZtStrList */
  int num;    /* strings held */
  int size;   /* string slots, not counting the terminator slot */
  char** strs; /* num strings then a null; null while never grown */
} ZtStrSet;

/* An iterator over a string set; it holds a reference on the set. */
typedef struct _ZtStrList {
  ZtStrSet* set;
  int n; /* index of the next string */
} ZtStrList;

/* Caller owns the result (release with ZtStrSetDestroy); null when memory
 * runs out. */
ZT_API ZtStrSet* ZtStrSetCreate(void);
/* Adds a copy of s unless an equal string is a member (true either way);
 * false, with the set unchanged, when memory runs out. */
ZT_API ZtBool ZtStrSetAdd(ZtStrSet* set, const char* s);
/* Drops one reference; the last one frees the strings and the set. */
ZT_API void ZtStrSetDestroy(ZtStrSet* set);
/* Caller owns the result (release with ZtStrListDone), which holds a
 * reference on set; null when memory runs out. */
ZT_API ZtStrList* ZtStrListCreate(ZtStrSet* set);
/* The set owns the result: the next string, or null after the last. */
ZT_API const char* ZtStrListNext(ZtStrList* list);
/* Frees the iterator and drops its reference on the set. */
ZT_API void ZtStrListDone(ZtStrList* list);

/* ---- Character sets --------------------------------------------------- */

/* The bitmap of one 256-code-point page: code point c is bit (c & 31) of
 * word ((c & 255) >> 5). */
typedef struct _ZtCharLeaf {
  uint32_t map[8];
} ZtCharLeaf;

/* A reference-counted, paged set of code points below 0x1000000. */
typedef struct _ZtCharSet {
  int ref;             /* references, 1 at creation */
  ZtBool constant;     /* shared set: never modified or freed */
  int num;             /* pages present */
  ZtCharLeaf** leaves; /* num page bitmaps, parallel to numbers */
  uint16_t* numbers;   /* num page numbers, strictly ascending */
} ZtCharSet;

/* Caller owns the result (release with ZtCharSetDestroy): an empty set;
 * null when memory runs out. */
ZT_API ZtCharSet* ZtCharSetCreate(void);
/* The same as ZtCharSetCreate. */
ZT_API ZtCharSet* ZtCharSetNew(void);
/* Drops one reference, freeing the set with the last; constant sets and
 * null are ignored. */
ZT_API void ZtCharSetDestroy(ZtCharSet* cs);
/* Caller owns one more reference to the same set, which is returned. */
ZT_API ZtCharSet* ZtCharSetCopy(ZtCharSet* cs);
/* Adds one code point; false for a constant set, a code point of 0x1000000
 * or above, or when memory runs out (the set then keeps what it had). */
ZT_API ZtBool ZtCharSetAddChar(ZtCharSet* cs, uint32_t ucs4);
/* Membership. */
ZT_API ZtBool ZtCharSetHasChar(const ZtCharSet* cs, uint32_t ucs4);
/* True when both sets hold the same code points. */
ZT_API ZtBool ZtCharSetEqual(const ZtCharSet* a, const ZtCharSet* b);
/* Caller owns the result (release with ZtCharSetDestroy): a new set holding
 * a and b, a or b, a but not b; null when memory runs out. */
ZT_API ZtCharSet* ZtCharSetIntersect(const ZtCharSet* a, const ZtCharSet* b);
ZT_API ZtCharSet* ZtCharSetUnion(const ZtCharSet* a, const ZtCharSet* b);
ZT_API ZtCharSet* ZtCharSetSubtract(const ZtCharSet* a, const ZtCharSet* b);
/* The number of code points in a. */
ZT_API int ZtCharSetCount(const ZtCharSet* a);
/* The sizes of a and b, and of a but not b, without building them. */
ZT_API int ZtCharSetIntersectCount(const ZtCharSet* a, const ZtCharSet* b);
ZT_API int ZtCharSetSubtractCount(const ZtCharSet* a, const ZtCharSet* b);
/* Copies into result[8] the bitmap of a's first page at or after the page
 * of code point page, and returns the first code point of the page after
 * it (0xFFFFFFFF when none); with no such page clears result, returns 0. */
ZT_API uint32_t ZtCharSetCoverage(const ZtCharSet* a, uint32_t page, uint32_t* result);
/* Whether every code point of a is in b. */
ZT_API ZtBool ZtCharSetIsSubset(const ZtCharSet* a, const ZtCharSet* b);
/* Page enumeration: copies into map[8] the bitmap of the page of *next (or
 * of the first page after it), sets *next to the first code point of the
 * page behind it (0xFFFFFFFF at the end) and returns the first code point of
 * the page copied; 0xFFFFFFFF, map untouched, when no page remains.
 * FirstPage starts at code point 0. */
ZT_API uint32_t ZtCharSetFirstPage(const ZtCharSet* a, uint32_t map[8], uint32_t* next);
ZT_API uint32_t ZtCharSetNextPage(const ZtCharSet* a, uint32_t map[8], uint32_t* next);

/* ---- Character-set text form ----------------------------------------- */

/* Appends the printable text of cs (null reads as empty) to buf; false when
 * the buffer cannot grow. */
ZT_API ZtBool ZtNameUnparseCharSet(ZtStrBuf* buf, const ZtCharSet* cs);
/* The library owns the result: the constant, shared charset that text
 * describes (ZtCharSetDestroy ignores it; it lives until the process ends),
 * or null for malformed text or when memory runs out. */
ZT_API ZtCharSet* ZtNameParseCharSet(const char* text);

/* ---- Blanks ----------------------------------------------------------- */

/* Code points whose glyphs may draw nothing (spaces); unsorted, unique. */
typedef struct _ZtBlanks {
  int nblank;       /* code points held */
  int sblank;       /* slots allocated */
  uint32_t* blanks; /* nblank code points; null while sblank is 0 */
} ZtBlanks;

/* Caller owns the result (release with ZtBlanksDestroy): an empty list;
 * null when memory runs out. */
ZT_API ZtBlanks* ZtBlanksCreate(void);
/* Adds ucs4 unless it is a member (true either way); false, with the list
 * unchanged, when memory runs out. */
ZT_API ZtBool ZtBlanksAdd(ZtBlanks* b, uint32_t ucs4);
/* Membership. */
ZT_API ZtBool ZtBlanksIsMember(const ZtBlanks* b, uint32_t ucs4);
/* Frees the list; null is ignored. */
ZT_API void ZtBlanksDestroy(ZtBlanks* b);

/* ---- Font coverage ---------------------------------------------------- */

/* Caller owns the result (release with ZtCharSetDestroy): the code points
 * that face maps to a glyph that draws something, through its Unicode,
 * Symbol and Apple Roman maps; an empty glyph counts only for the members
 * of blanks, or for every code point when blanks is null.  Null when memory
 * runs out.  Leaves another character map selected on face. */
ZT_API ZtCharSet* ZtFreeTypeCharSet(FT_Face face, const ZtBlanks* blanks);
/* The glyph index that face maps ucs4 to through the same maps, 0 when it
 * has none.  May leave another character map selected on face. */
ZT_API unsigned int ZtFreeTypeCharIndex(FT_Face face, uint32_t ucs4);

/* ---- Values, value lists and patterns --------------------------------- */

/* A typed value.  Saved values (in patterns) own their string and matrix
 * and hold one charset reference; faces are always borrowed. */
typedef struct _ZtValue {
  ZtType type;
  union {
    int intValue;
    double doubleValue;
    const char* string;
    ZtBool boolValue;
    const ZtMatrix* matrix;
    ZtCharSet* charset;
    FT_Face face;
  } u;
} ZtValue;

/* A value list node; the first value of a list is the most preferred. */
typedef struct _ZtValueList {
  struct _ZtValueList* next;
  ZtValue value;
} ZtValueList;

/* A named element of a pattern; the name is borrowed from the caller. */
typedef struct _ZtPatternElt {
  const char* object;
  ZtValueList* values;
} ZtPatternElt;

/* A font description: elements sorted by object name (strcmp), no name
 * twice.  A pattern is reference counted: its creator holds the first
 * reference, and a sort result holds one on each font it returns, so that
 * the fonts stay valid however the result is released. */
typedef struct _ZtPattern {
  int count;              /* elements in use */
  int capacity;           /* element slots allocated */
  ZtPatternElt* elements; /* null while capacity is 0 */
  int ref;                /* references, 1 at creation */
} ZtPattern;

/* Caller owns the result (release with ZtValueDestroy): a value owning a
 * copy of v's payload; type ZtTypeVoid when the copy cannot be made. */
ZT_API ZtValue ZtValueSave(ZtValue v);
/* Releases the payload a saved value owns. */
ZT_API void ZtValueDestroy(ZtValue v);
/* Releases every node of a list and its payloads; null is ignored. */
ZT_API void ZtValueListDestroy(ZtValueList* list);

/* Caller owns the result (release with ZtPatternDestroy): an empty
 * pattern; null when memory runs out. */
ZT_API ZtPattern* ZtPatternCreate(void);
/* Drops one reference; the last releases the pattern and every value it
 * holds (object names are the callers' and are not freed).  Null is
 * ignored. */
ZT_API void ZtPatternDestroy(ZtPattern* p);
/* The pattern owns the result: the element named object, or null; valid
 * until the next insertion or deletion. */
ZT_API ZtPatternElt* ZtPatternFindElt(const ZtPattern* p, const char* object);
/* The pattern owns the result: the element named object, created empty if
 * absent (keeping the object pointer); null when memory runs out. */
ZT_API ZtPatternElt* ZtPatternInsertElt(ZtPattern* p, const char* object);
/* The pattern stores its own copy of value under object, last with append,
 * first otherwise; false (pattern unchanged) for a void value or when
 * memory runs out.  object must outlive the pattern. */
ZT_API ZtBool ZtPatternAdd(ZtPattern* p, const char* object, ZtValue value, ZtBool append);
/* Typed forms of ZtPatternAdd, appending. */
ZT_API ZtBool ZtPatternAddInteger(ZtPattern* p, const char* object, int i);
ZT_API ZtBool ZtPatternAddDouble(ZtPattern* p, const char* object, double d);
ZT_API ZtBool ZtPatternAddString(ZtPattern* p, const char* object, const char* s);
ZT_API ZtBool ZtPatternAddMatrix(ZtPattern* p, const char* object, const ZtMatrix* m);
ZT_API ZtBool ZtPatternAddBool(ZtPattern* p, const char* object, ZtBool b);
/* The pattern takes its own reference on cs; the caller keeps its own. */
ZT_API ZtBool ZtPatternAddCharSet(ZtPattern* p, const char* object, ZtCharSet* cs);
/* The face is borrowed: it must outlive the pattern. */
ZT_API ZtBool ZtPatternAddFTFace(ZtPattern* p, const char* object, FT_Face f);
/* Removes the element and its values; false when there is none. */
ZT_API ZtBool ZtPatternDel(ZtPattern* p, const char* object);
/* The pattern owns any payload returned: value id (from 0) of object in
 * *out, valid while the element is untouched. */
ZT_API ZtResult ZtPatternGet(const ZtPattern* p, const char* object, int id, ZtValue* out);
/* Typed getters; the pattern owns any pointer returned.  GetInteger also
 * takes a double (truncated), GetDouble an integer; otherwise the type must
 * match exactly, or ZtResultTypeMismatch leaves *out unchanged. */
ZT_API ZtResult ZtPatternGetInteger(const ZtPattern* p, const char* object, int id, int* out);
ZT_API ZtResult ZtPatternGetDouble(const ZtPattern* p, const char* object, int id, double* out);
ZT_API ZtResult ZtPatternGetString(const ZtPattern* p, const char* object, int id, const char** out);
ZT_API ZtResult ZtPatternGetMatrix(const ZtPattern* p, const char* object, int id, const ZtMatrix** out);
ZT_API ZtResult ZtPatternGetBool(const ZtPattern* p, const char* object, int id, ZtBool* out);
ZT_API ZtResult ZtPatternGetCharSet(const ZtPattern* p, const char* object, int id, ZtCharSet** out);
ZT_API ZtResult ZtPatternGetFTFace(const ZtPattern* p, const char* object, int id, FT_Face* out);
/* Caller owns the result (release with ZtPatternDestroy): a copy of every
 * value of p (empty elements are dropped); null when memory runs out. */
ZT_API ZtPattern* ZtPatternDuplicate(const ZtPattern* p);
/* Adds (object, ZtType, value) triples up to a null object to p, or to a
 * new pattern when p is null; the value is a double for ZtTypeDouble and
 * one word otherwise.  Returns the pattern (caller owns a new one), or null
 * for a void or unknown type or when memory runs out: then nothing is
 * added to a passed pattern and a new one is released. */
ZT_API ZtPattern* ZtPatternBuild(ZtPattern* p, ...);
ZT_API ZtPattern* ZtPatternVaBuild(ZtPattern* p, va_list va);

/* ---- Object types, constants and font names --------------------------- */

/* The objects the registry knows from the start, with the value type each
 * holds (in the comment), and the constants of the name table.  Patterns
 * keep element names by pointer; these literals are fine to pass. */
#define ZT_FAMILY     "family"     /* string */
#define ZT_STYLE      "style"      /* string */
#define ZT_SLANT      "slant"      /* integer */
#define ZT_WEIGHT     "weight"     /* integer */
#define ZT_SIZE       "size"       /* double, points */
#define ZT_ASPECT     "aspect"     /* double */
#define ZT_PIXEL_SIZE "pixelsize"  /* double */
#define ZT_SPACING    "spacing"    /* integer */
#define ZT_FOUNDRY    "foundry"    /* string */
#define ZT_ANTIALIAS  "antialias"  /* bool */
#define ZT_FILE       "file"       /* string */
#define ZT_INDEX      "index"      /* integer */
#define ZT_RASTERIZER "rasterizer" /* string */
#define ZT_OUTLINE    "outline"    /* bool */
#define ZT_SCALABLE   "scalable"   /* bool */
#define ZT_RGBA       "rgba"       /* integer */
#define ZT_SCALE      "scale"      /* double */
#define ZT_MINSPACE   "minspace"   /* bool */
#define ZT_CHAR_WIDTH "charwidth"  /* integer */
#define ZT_CHAR_HEIGHT "charheight" /* integer */
#define ZT_MATRIX     "matrix"     /* matrix */
#define ZT_CHARSET    "charset"    /* charset */
#define ZT_LANG       "lang"       /* string */

#define ZT_WEIGHT_LIGHT    0
#define ZT_WEIGHT_MEDIUM   100
#define ZT_WEIGHT_DEMIBOLD 180
#define ZT_WEIGHT_BOLD     200
#define ZT_WEIGHT_BLACK    210
#define ZT_SLANT_ROMAN     0
#define ZT_SLANT_ITALIC    100
#define ZT_SLANT_OBLIQUE   110
#define ZT_PROPORTIONAL    0
#define ZT_MONO            100
#define ZT_CHARCELL        110
#define ZT_RGBA_RGB        1
#define ZT_RGBA_BGR        2
#define ZT_RGBA_VRGB       3
#define ZT_RGBA_VBGR       4

/* An element name and the value type it normally holds. */
typedef struct _ZtObjectType {
  const char* object;
  ZtType type;
} ZtObjectType;

/* A symbolic word standing for an integer value of one element. */
typedef struct _ZtConstant {
  const char* name;   /* the word, matched ignoring ASCII case */
  const char* object; /* the element it belongs to */
  int value;
} ZtConstant;

/* Pushes a table in front of the object types known so far (it shadows
 * earlier entries of the same name).  The table is kept by pointer: it must
 * stay valid and unchanged until unregistered, and while patterns parsed
 * with it live.  False only when memory runs out. */
ZT_API ZtBool ZtNameRegisterObjectTypes(const ZtObjectType* types, int ntypes);
/* Removes the newest registration of this very array and count; false when
 * there is none. */
ZT_API ZtBool ZtNameUnregisterObjectTypes(const ZtObjectType* types, int ntypes);
/* The registry owns the result: the newest entry named exactly object, or
 * null. */
ZT_API const ZtObjectType* ZtNameGetObjectType(const char* object);
/* The same for constant tables. */
ZT_API ZtBool ZtNameRegisterConstants(const ZtConstant* consts, int nconsts);
ZT_API ZtBool ZtNameUnregisterConstants(const ZtConstant* consts, int nconsts);
/* The registry owns the result: the newest constant called name (ASCII
 * case ignored), or null. */
ZT_API const ZtConstant* ZtNameGetConstant(const char* name);
/* The value of the constant called name, whatever its element; false, with
 * *result untouched, when there is none. */
ZT_API ZtBool ZtNameConstant(const char* name, int* result);
/* Reads a boolean word by its first letters (t, y, 1, on; f, n, 0, off);
 * false, with *result untouched, for any other word. */
ZT_API ZtBool ZtNameBool(const char* text, ZtBool* result);

/* Caller owns the result (release with ZtPatternDestroy): the pattern a
 * font name describes.  Bad syntax never fails (unknown words are
 * skipped); null for a null name or when memory runs out. */
ZT_API ZtPattern* ZtNameParse(const char* name);
/* Caller owns the result (release with free): the font name of a pattern,
 * without its "file" and unregistered elements; null for a null pattern,
 * when memory runs out or when a value has an unknown type. */
ZT_API char* ZtNameUnparse(const ZtPattern* p);

/* ---- Object sets ------------------------------------------------------ */

/* A sorted (strcmp) list of object names without duplicates; the names are
 * borrowed from the caller. */
typedef struct _ZtObjectSet {
  int nobject;          /* names held */
  int sobject;          /* slots allocated */
  const char** objects; /* sobject name pointers */
} ZtObjectSet;

/* Caller owns the result (release with ZtObjectSetDestroy): an empty set;
 * null when memory runs out. */
ZT_API ZtObjectSet* ZtObjectSetCreate(void);
/* Inserts object at its sorted place (the set keeps the pointer, which must
 * outlive it); a name already present is ignored.  False, with the set
 * unchanged, for a null name or when memory runs out. */
ZT_API ZtBool ZtObjectSetAdd(ZtObjectSet* os, const char* object);
/* Frees the set, not the names; null is ignored. */
ZT_API void ZtObjectSetDestroy(ZtObjectSet* os);
/* Caller owns the result (release with ZtObjectSetDestroy): a set of first
 * and every further name up to a null one; null when memory runs out. */
ZT_API ZtObjectSet* ZtObjectSetBuild(const char* first, ...);
ZT_API ZtObjectSet* ZtObjectSetVaBuild(const char* first, va_list va);

/* ---- Comparing values and patterns ------------------------------------ */

/* Integers equal doubles of the same value; strings compare ignoring ASCII
 * case; matrices and charsets by contents, faces by handle. */
ZT_API ZtBool ZtValueEqual(ZtValue a, ZtValue b);
/* The same elements (names byte for byte) with equal value lists. */
ZT_API ZtBool ZtPatternEqual(const ZtPattern* pa, const ZtPattern* pb);
/* For every name of os: absent from both patterns, or present in both with
 * equal value lists. */
ZT_API ZtBool ZtPatternEqualSubset(const ZtPattern* pa, const ZtPattern* pb, const ZtObjectSet* os);
/* A 32-bit hash of the names and values; equal patterns hash alike. */
ZT_API uint32_t ZtPatternHash(const ZtPattern* p);

/* ---- Font sets -------------------------------------------------------- */

/* A growable array of font patterns, which it owns: a set holds one
 * reference on each (the sets that sorting returns hold references on fonts
 * that the configuration keeps too). */
typedef struct _ZtFontSet {
  int nfont;          /* patterns held */
  int sfont;          /* slots allocated */
  ZtPattern** fonts;  /* sfont pattern pointers; null until the first add */
} ZtFontSet;

/* Caller owns the result (release with ZtFontSetDestroy): an empty set;
 * null when memory runs out. */
ZT_API ZtFontSet* ZtFontSetCreate(void);
/* Appends the pattern, which the set takes over.  False, with the set
 * unchanged and the pattern still the caller's, for a null pattern or when
 * memory runs out. */
ZT_API ZtBool ZtFontSetAdd(ZtFontSet* fs, ZtPattern* font);
/* Drops the set's reference on every pattern held, then frees the set; a
 * sort result's references are dropped even when nfont was set to 0 first.
 * Null is ignored. */
ZT_API void ZtFontSetDestroy(ZtFontSet* fs);

/* ---- Configurations --------------------------------------------------- */

/* Everything that decides which fonts a program sees and how requests are
 * rewritten: directories, configuration files, the per-user cache name,
 * blanks, substitution rules, the system and application font sets and the
 * rescan state.  Functions below that take a configuration accept null for
 * the current one where they say so. */
typedef struct _ZtConfig ZtConfig;

/* The two rule lists: rules applied to requests and rules applied to the
 * fonts matching prepares. */
typedef enum _ZtMatchKind ZT_ENUM_INT {
  ZtMatchPattern = 0,
  ZtMatchFont = 1
} ZtMatchKind;

/* The two font sets of a configuration. */
typedef enum _ZtSetName ZT_ENUM_INT {
  ZtSetSystem = 0,     /* built from the font directories */
  ZtSetApplication = 1 /* added by the application */
} ZtSetName;

/* Caller owns the result (release with ZtConfigDestroy, or hand it to
 * ZtConfigSetCurrent): an empty configuration whose cache is
 * "~/.fonts.cache" expanded; null when memory runs out or HOME is unset. */
ZT_API ZtConfig* ZtConfigCreate(void);
/* Releases the configuration with everything it owns; if it is current,
 * no configuration is current afterwards.  Null is ignored. */
ZT_API void ZtConfigDestroy(ZtConfig* config);
/* The library takes over config and destroys the configuration that was
 * current; builds its system fonts first when it has none.  False, with
 * nothing changed and config still the caller's, when that build fails or
 * config is null.  Making the current configuration current again only
 * builds its fonts when they are missing. */
ZT_API ZtBool ZtConfigSetCurrent(ZtConfig* config);
/* The library owns the result: the current configuration, started with
 * ZtInit when there is none; null when none can be made. */
ZT_API ZtConfig* ZtConfigGetCurrent(void);
/* Scans every font directory (and the subdirectories found) through the
 * per-user cache file, saves that file, and installs the result as the
 * system font set in place of the old one; false, with the old set kept,
 * when memory runs out. */
ZT_API ZtBool ZtConfigBuildFonts(ZtConfig* config);
/* Adds dir ("~" expanded) as a configuration directory and, if that worked,
 * as a font directory; true only when both worked. */
ZT_API ZtBool ZtConfigAddDir(ZtConfig* config, const char* dir);
/* Caller owns the result (release with ZtStrListDone): an iterator over the
 * font directories, subdirectories found by a font build included; null
 * config means current; null when there is no configuration or memory runs
 * out. */
ZT_API ZtStrList* ZtConfigGetFontDirs(ZtConfig* config);
/* The same over the configuration directories. */
ZT_API ZtStrList* ZtConfigGetConfigDirs(ZtConfig* config);
/* Whether no configuration file or directory changed since the last
 * successful test (or creation), which then moves to now; null config
 * means current.  False when there is no configuration. */
ZT_API ZtBool ZtConfigUptoDate(ZtConfig* config);
/* The seconds between the checks ZtInitBringUptoDate makes (0: never),
 * 0 without a configuration; and setting it (false without one).  Null
 * config means current. */
ZT_API int ZtConfigGetRescanInverval(ZtConfig* config);
ZT_API ZtBool ZtConfigSetRescanInverval(ZtConfig* config, int rescanInterval);
/* Registers the full path of the configuration file that name resolves to
 * (ZtConfigFilename) for the up-to-date test; false when no such readable
 * file is found or memory runs out. */
ZT_API ZtBool ZtConfigAddConfigFile(ZtConfig* config, const char* name);
/* Caller owns the result (release with ZtStrListDone): an iterator over the
 * registered configuration files; null config means current; null when
 * there is no configuration or memory runs out. */
ZT_API ZtStrList* ZtConfigGetConfigFiles(ZtConfig* config);
/* Names the per-user cache file ("~" expanded); false, with the old name
 * kept, when the name cannot be expanded or copied. */
ZT_API ZtBool ZtConfigSetCache(ZtConfig* config, const char* name);
/* The configuration owns the result: the per-user cache file name; null
 * config means current; null when there is no configuration. */
ZT_API const char* ZtConfigGetCache(ZtConfig* config);
/* The configuration owns the result: the font set named by set, or null;
 * null config means current. */
ZT_API ZtFontSet* ZtConfigGetFonts(ZtConfig* config, ZtSetName set);
/* Takes over fonts (may be null) as the font set named by set, destroying
 * the one held there before.  With no configuration or an unknown set the
 * fonts are destroyed. */
ZT_API void ZtConfigSetFonts(ZtConfig* config, ZtFontSet* fonts, ZtSetName set);
/* The configuration owns the result: its blanks, or null; null config means
 * current. */
ZT_API ZtBlanks* ZtConfigGetBlanks(ZtConfig* config);
/* Adds a blank code point, making the blanks first if there are none;
 * false when memory runs out. */
ZT_API ZtBool ZtConfigAddBlank(ZtConfig* config, uint32_t ucs4);
/* Caller owns the result (release with ZtStrFree): the full path of the
 * readable configuration file name stands for (null or empty: ZENOTYPE_FILE,
 * else "fonts.conf"); an absolute name as it is, "~" relative to HOME, any
 * other name looked up along ZENOTYPE_PATH and then the fixed configuration
 * directory.  Null when not found or memory runs out. */
ZT_API char* ZtConfigFilename(const char* name);
/* Scans a font file (or directory) into the application font set, making
 * the set if there is none; directories found are scanned in turn.  Null
 * config means current.  False when the scan fails or there is no
 * configuration; a set made stays, possibly empty. */
ZT_API ZtBool ZtConfigAppFontAddFile(ZtConfig* config, const char* file);
/* The same for a directory and, depth first, its subdirectories. */
ZT_API ZtBool ZtConfigAppFontAddDir(ZtConfig* config, const char* dir);
/* Destroys the application font set; null config means current. */
ZT_API void ZtConfigAppFontClear(ZtConfig* config);

/* ---- Matching, sorting and default substitution ----------------------- */

/* Caller owns the result (release with ZtPatternDestroy): the best font of
 * the nsets sets (null sets are skipped) for the request p, as
 * ZtFontRenderPrepare makes it; ties go to the font seen first.  Null
 * config means current.  Null, with *result ZtResultNoMatch when there is
 * no font, ZtResultTypeMismatch when a request value cannot be compared
 * with a font's, and untouched when memory runs out or there is no
 * configuration; *result is not written on success. */
ZT_API ZtPattern* ZtFontSetMatch(ZtConfig* config, ZtFontSet** sets, int nsets, const ZtPattern* p,
                                 ZtResult* result);
/* ZtFontSetMatch over the system and then the application fonts of config
 * (null: current). */
ZT_API ZtPattern* ZtFontMatch(ZtConfig* config, const ZtPattern* p, ZtResult* result);
/* Caller owns the result (release with ZtPatternDestroy): font as chosen
 * for the request p, one value per element (the font's value that fits p
 * best, then p's first value of each element the font lacks), with the
 * configuration's font rules applied (null config: current).  Null when
 * memory runs out or a request value cannot be compared with the font's. */
ZT_API ZtPattern* ZtFontRenderPrepare(ZtConfig* config, const ZtPattern* p, const ZtPattern* font);
/* Caller owns the result, which holds a reference on each font of sets it
 * returns (release it with ZtFontSetSortDestroy or ZtFontSetDestroy, or by
 * setting nfont to 0 and then ZtFontSetDestroy: all three drop those
 * references and leave the sets whole): every font with a charset, best
 * first for p; with trim, fonts that add no code point to those before them
 * are left out.  *coverage (may be null)
 * receives the union of the charsets of the fonts returned (caller owns
 * it).  config is not used.  Null when the sets hold no font, when memory
 * runs out, or with *result ZtResultTypeMismatch as for matching. */
ZT_API ZtFontSet* ZtFontSetSort(ZtConfig* config, ZtFontSet** sets, int nsets, const ZtPattern* p,
                                ZtBool trim, ZtCharSet** coverage, ZtResult* result);
/* ZtFontSetSort over the system and then the application fonts of config
 * (null: the current one, started if needed; null result when there is
 * none). */
ZT_API ZtFontSet* ZtFontSort(ZtConfig* config, const ZtPattern* pattern, ZtBool trim, ZtCharSet** coverage,
                             ZtResult* result);
/* Releases a sort result, dropping its references; the fonts stay with the
 * sets they came from.  The same as ZtFontSetDestroy; null is ignored. */
ZT_API void ZtFontSetSortDestroy(ZtFontSet* fs);
/* Adds the built-in defaults to a request in place: weight medium and
 * slant roman unless it names a style, hinting, no vertical layout, no
 * autohint, global advance, and a pixel size from size (12), scale (1) and
 * dpi (75) unless it has one. */
ZT_API void ZtDefaultSubstitute(ZtPattern* p);

/* ---- Rule objects ----------------------------------------------------- */

/* Operators of expressions, tests and edits; the codes are part of the
 * interface. */
typedef enum _ZtOp ZT_ENUM_INT {
  ZtOpInteger = 0,       /* constants */
  ZtOpDouble = 1,
  ZtOpString = 2,
  ZtOpMatrix = 3,
  ZtOpBool = 4,
  ZtOpCharSet = 5,
  ZtOpNil = 6,           /* no value */
  ZtOpField = 7,         /* first value of a named element */
  ZtOpConst = 8,         /* named symbolic constant */
  ZtOpAssign = 9,        /* edit modes */
  ZtOpAssignReplace = 10,
  ZtOpPrependFirst = 11,
  ZtOpPrepend = 12,
  ZtOpAppend = 13,
  ZtOpAppendLast = 14,
  ZtOpQuest = 15,        /* condition ? (then, else) */
  ZtOpOr = 16,
  ZtOpAnd = 17,
  ZtOpEqual = 18,        /* comparisons */
  ZtOpNotEqual = 19,
  ZtOpContains = 20,
  ZtOpLess = 21,
  ZtOpLessEqual = 22,
  ZtOpMore = 23,
  ZtOpMoreEqual = 24,
  ZtOpPlus = 25,         /* arithmetic */
  ZtOpMinus = 26,
  ZtOpTimes = 27,
  ZtOpDivide = 28,
  ZtOpNot = 29,          /* one operand: left */
  ZtOpComma = 30,        /* right-nested list: left one element, right the rest */
  ZtOpInvalid = 31       /* a failed lookup of an operator name */
} ZtOp;

/* One expression node; the payload is chosen by op: the constants and
 * names of codes 0 to 8 (string, matrix, field and constant owned, charset
 * one reference), or the two operands of codes 9 to 30. */
typedef struct _ZtExpr {
  ZtOp op;
  union {
    int intValue;
    double doubleValue;
    char* string;
    ZtMatrix* matrix;
    ZtBool boolValue;
    ZtCharSet* charset;
    char* field;
    char* constant;
    struct {
      struct _ZtExpr* left;
      struct _ZtExpr* right;
    } tree;
  } u;
} ZtExpr;

/* Test qualifiers: some value of the element must match, or every one. */
typedef enum _ZtQual ZT_ENUM_INT {
  ZtQualAny = 0,
  ZtQualAll = 1
} ZtQual;

/* A test of one element's values against expression values; tests chain
 * through next and own their field copy and expression. */
typedef struct _ZtTest {
  struct _ZtTest* next;
  ZtQual qual;
  char* field; /* object name */
  ZtOp op;     /* a comparison, ZtOpEqual to ZtOpMoreEqual */
  ZtExpr* expr; /* alternatives, possibly a ZtOpComma chain */
} ZtTest;

/* An edit of one element; edits chain through next and own their field
 * and expression. */
typedef struct _ZtEdit {
  struct _ZtEdit* next;
  char* field;  /* object name */
  ZtOp op;      /* an edit mode, ZtOpAssign to ZtOpAppendLast */
  ZtExpr* expr; /* values, possibly a ZtOpComma chain; may be null */
} ZtEdit;

/* A rule: when every test holds, every edit applies.  Rules chain through
 * next. */
typedef struct _ZtSubst {
  struct _ZtSubst* next;
  ZtTest* test; /* first test, or null */
  ZtEdit* edit; /* first edit, or null */
} ZtSubst;

/* Caller owns the result (release with ZtExprDestroy); null when memory
 * runs out.  Strings, names and matrices are copied. */
ZT_API ZtExpr* ZtExprCreateInteger(int i);
ZT_API ZtExpr* ZtExprCreateDouble(double d);
/* Also null for a null string, name or matrix. */
ZT_API ZtExpr* ZtExprCreateString(const char* s);
ZT_API ZtExpr* ZtExprCreateMatrix(const ZtMatrix* m);
ZT_API ZtExpr* ZtExprCreateBool(ZtBool b);
ZT_API ZtExpr* ZtExprCreateNil(void);
ZT_API ZtExpr* ZtExprCreateField(const char* name);
ZT_API ZtExpr* ZtExprCreateConst(const char* name);
/* Caller owns the result, which takes over left and right (either may be
 * null); null, leaving both with the caller, for an op outside ZtOpAssign
 * to ZtOpComma or when memory runs out. */
ZT_API ZtExpr* ZtExprCreateOp(ZtExpr* left, ZtOp op, ZtExpr* right);
/* Releases the node with everything it holds, operands included; null is
 * ignored. */
ZT_API void ZtExprDestroy(ZtExpr* e);

/* Caller owns the result (release with ZtTestDestroy), which keeps a copy
 * of field and takes over expr; null, leaving expr with the caller, for a
 * null field or when memory runs out. */
ZT_API ZtTest* ZtTestCreate(ZtQual qual, const char* field, ZtOp compare, ZtExpr* expr);
/* Releases the whole chain starting at test; null is ignored. */
ZT_API void ZtTestDestroy(ZtTest* test);

/* Caller owns the result: a private copy of an object name for
 * ZtEditCreate (release with ZtStrFree); null when memory runs out. */
ZT_API char* ZtConfigSaveField(const char* field);
/* Caller owns the result (release with ZtEditDestroy), which takes over
 * field (a ZtConfigSaveField copy) and expr (may be null); null, leaving
 * both with the caller, for a null field or when memory runs out. */
ZT_API ZtEdit* ZtEditCreate(char* field, ZtOp op, ZtExpr* expr);
/* Releases the whole chain starting at edit; null is ignored. */
ZT_API void ZtEditDestroy(ZtEdit* edit);

/* ---- Substitution rules ----------------------------------------------- */

/* Appends a rule of a test chain and an edit chain (either may be null) to
 * the request rules (ZtMatchPattern) or the font rules (any other kind);
 * the configuration takes over both chains.  False, leaving both with the
 * caller, for a null configuration or when memory runs out. */
ZT_API ZtBool ZtConfigAddEdit(ZtConfig* config, ZtTest* test, ZtEdit* edit, ZtMatchKind kind);
/* Rewrites pattern in place with the rules of kind, in the order they were
 * added; null config means current.  False, with the pattern untouched,
 * when there is no configuration or pattern, or memory runs out before the
 * first rule.  Later shortages never leave half an edit: an edit whose
 * values cannot all be made is left out, a test that cannot be evaluated
 * does not hold. */
ZT_API ZtBool ZtConfigSubstitute(ZtConfig* config, ZtPattern* pattern, ZtMatchKind kind);
/* Whether m op v holds for a comparison op (ZtOpEqual to ZtOpMoreEqual):
 * integers compare as doubles and void against a matrix as the identity;
 * values of different types are only ZtOpNotEqual.  Strings ignore ASCII
 * case, ZtOpContains on charsets asks whether v is a subset of m.  Neither
 * value is retained. */
ZT_API ZtBool ZtConfigCompareValue(ZtValue m, ZtOp op, ZtValue v);

/* ---- Configuration files ---------------------------------------------- */

/* Reads the configuration file that name stands for (ZtConfigFilename; null
 * or empty: the default file), and the files it includes, into config;
 * problems are printed on standard error.  With complain, a failed load
 * prints a last message and returns false; without, the result is true
 * whatever happened.  What a file added before an error stays in config. */
ZT_API ZtBool ZtConfigParseAndLoad(ZtConfig* config, const char* name, ZtBool complain);

/* ---- Diagnostic printers ---------------------------------------------- */

/* Each writes its argument on standard output in the library's debug
 * format; none allocates.  A null pattern prints "Null pattern"; other null
 * arguments print nothing. */
ZT_API void ZtValuePrint(ZtValue v);
ZT_API void ZtValueListPrint(const ZtValueList* list);
ZT_API void ZtPatternPrint(const ZtPattern* p);
ZT_API void ZtFontSetPrint(const ZtFontSet* fs);
ZT_API void ZtOpPrint(ZtOp op);
ZT_API void ZtExprPrint(const ZtExpr* e);
ZT_API void ZtTestPrint(const ZtTest* test);
ZT_API void ZtEditPrint(const ZtEdit* edit);
ZT_API void ZtSubstPrint(const ZtSubst* subst);

/* ---- Font cache files ------------------------------------------------ */

/* The per-user file cache: the name text of each font file face seen, with
 * the file's modification time, loaded from and saved to a cache file. */
typedef struct _ZtFileCache ZtFileCache;

/* Caller owns the result (release with ZtFileCacheDestroy): an empty
 * cache; null when memory runs out. */
ZT_API ZtFileCache* ZtFileCacheCreate(void);
/* Frees the cache and every entry; null is ignored. */
ZT_API void ZtFileCacheDestroy(ZtFileCache* cache);
/* The cache owns the result, valid until the entry is replaced or the
 * cache destroyed: the name text (or ".dir", or "." for a file that is not
 * a font) of face id of file, when the file's modification time is still
 * the cached one; the entry is then marked used and *count (may be null)
 * receives the number of faces cached for the file.  Null, with *count
 * untouched, otherwise. */
ZT_API const char* ZtFileCacheFind(ZtFileCache* cache, const char* file, int id, int* count);
/* Adds the records of cacheFile (the first record of a face wins); a
 * missing or damaged file just yields fewer entries. */
ZT_API void ZtFileCacheLoad(ZtFileCache* cache, const char* cacheFile);
/* Records name for face id of file with the file's current modification
 * time, replacing an earlier entry; the cache copies both strings.  False
 * when the file cannot be examined or memory runs out. */
ZT_API ZtBool ZtFileCacheUpdate(ZtFileCache* cache, const char* file, int id, const char* name);
/* Rewrites cacheFile atomically with the entries used since creation,
 * unless nothing changed (true without writing).  False, with the file as
 * it was, when the lock is held by another writer, the real and effective
 * user ids differ, or writing fails. */
ZT_API ZtBool ZtFileCacheSave(ZtFileCache* cache, const char* cacheFile);
/* Reads a directory's cache file ("dir/fonts.cache"): set takes over one
 * pattern per font, with "file" the full path, and dirs receives the full
 * path of each subdirectory.  False when the file is missing or older than
 * its directory, or memory runs out (what was added stays). */
ZT_API ZtBool ZtFileCacheReadDir(ZtFontSet* set, ZtStrSet* dirs, const char* cacheFile);
/* Writes a directory's cache file from dirs and set (names below the
 * cache file's directory are written relative to it).  False, with no
 * file left behind, when it cannot be written or a font has no string
 * "file", integer "index" or name text. */
ZT_API ZtBool ZtFileCacheWriteDir(const ZtFontSet* set, ZtStrSet* dirs, const char* cacheFile);

/* ---- Font file query and directory scanning -------------------------- */

/* Caller owns the result (release with ZtPatternDestroy): face id of file
 * described as a pattern (names, style, spacing, bitmap sizes, coverage
 * under blanks, which may be null, and the OS/2 code pages as "lang").
 * *count (may be null) receives the number of faces in the file as soon
 * as the face is open.  Null when the file is not a font, id is out of
 * range, a PCF face reaches no character, or memory runs out. */
ZT_API ZtPattern* ZtFreeTypeQuery(const char* file, int id, ZtBlanks* blanks, int* count);
/* Adds one pattern per face of file to set (which takes them over), or
 * file's path to dirs when it is a directory.  The file cache (may be
 * null) answers for faces whose file is unchanged and learns the others;
 * force ignores and leaves it alone.  Files that are not fonts are not
 * failures; false when memory runs out (what was added stays). */
ZT_API ZtBool ZtFileScan(ZtFontSet* set, ZtStrSet* dirs, ZtFileCache* cache, ZtBlanks* blanks,
                         const char* file, ZtBool force);
/* Scans every entry of dir whose name does not begin with "." as
 * ZtFileScan does; subdirectories go to dirs, not descended into.  A valid
 * "dir/fonts.cache" replaces the walk unless force is set.  True for a
 * directory that does not exist; false when dir cannot be opened for
 * another reason or an entry's scan fails. */
ZT_API ZtBool ZtDirScan(ZtFontSet* set, ZtStrSet* dirs, ZtFileCache* cache, ZtBlanks* blanks,
                        const char* dir, ZtBool force);
/* Writes "dir/fonts.cache" from set and dirs (ZtFileCacheWriteDir). */
ZT_API ZtBool ZtDirSave(const ZtFontSet* set, ZtStrSet* dirs, const char* dir);
/* Whether "dir/fonts.cache" is at least as new as dir. */
ZT_API ZtBool ZtDirCacheValid(const char* dir);

/* ---- Atomic file update ---------------------------------------------- */

/* A handle for rewriting one file under a lock: lock, write the new file,
 * replace the original (or delete the new file), unlock, destroy. */
typedef struct _ZtAtomic ZtAtomic;

/* Caller owns the handle (ZtAtomicDestroy); nothing is touched on disk. */
ZT_API ZtAtomic* ZtAtomicCreate(const char* file);
/* Takes the lock file beside the target; false when another writer holds a
 * lock that is not stale, or the lock cannot be made. */
ZT_API ZtBool ZtAtomicLock(ZtAtomic* atomic);
/* The name to write the new contents to; owned by the handle. */
ZT_API char* ZtAtomicNewFile(ZtAtomic* atomic);
/* The target name; owned by the handle. */
ZT_API char* ZtAtomicOrigFile(ZtAtomic* atomic);
/* Renames the new file over the target; false if the rename fails. */
ZT_API ZtBool ZtAtomicReplaceOrig(ZtAtomic* atomic);
/* Removes the new file (after a failed write). */
ZT_API void ZtAtomicDeleteNew(ZtAtomic* atomic);
/* Removes the lock file. */
ZT_API void ZtAtomicUnlock(ZtAtomic* atomic);
/* Frees the handle; does not touch the disk. */
ZT_API void ZtAtomicDestroy(ZtAtomic* atomic);

/* ---- Start-up ------------------------------------------------------- */

/* Reads the configuration file ("Cannot load default config file" and a
 * fixed fallback when it cannot be read), scans its fonts and makes the
 * result current, unless a configuration is current already.  Always true:
 * whether it worked shows in ZtConfigGetCurrent.  Calls that take a null
 * configuration start the library this way on first use. */
ZT_API ZtBool ZtInit(void);
/* Caller owns the result (release with ZtConfigDestroy, or hand it to
 * ZtConfigSetCurrent): the default configuration file read into a new
 * configuration, without fonts, or the fallback configuration when the file
 * cannot be read; null when no configuration can be made (HOME unset). */
ZT_API ZtConfig* ZtInitLoadConfig(void);
/* Loads the configuration and its fonts again and makes them current;
 * false, with the current configuration kept, when that fails.  What was
 * taken from the old configuration is gone, except the fonts of sort
 * results, which hold their own references. */
ZT_API ZtBool ZtInitReinitialize(void);
/* At most once per rescan interval, reloads everything when a
 * configuration file or directory changed; starts the library when nothing
 * is current.  False when there is still no configuration or the reload
 * failed. */
ZT_API ZtBool ZtInitBringUptoDate(void);
/* The library's version number (major * 10000 + minor * 100 + revision). */
ZT_API int ZtGetVersion(void);

/* ---- Font listing ----------------------------------------------------- */

/* Caller owns the result (release with ZtFontSetDestroy): one pattern per
 * distinct projection onto the names of os of the fonts of the nsets sets
 * (null sets are skipped) that match pattern; each holds only the elements
 * os names that its font has, under os's own name pointers, which must
 * outlive it.  Strings match and fold ignoring ASCII case; an empty pattern
 * lists every font.  A null config first brings the current configuration
 * up to date, which may reload it and so destroy sets taken from it; config
 * is not otherwise used.  Null when memory runs out or, with a null config,
 * no configuration can be had. */
ZT_API ZtFontSet* ZtFontSetList(ZtConfig* config, ZtFontSet** sets, int nsets, const ZtPattern* pattern,
                                const ZtObjectSet* os);
/* ZtFontSetList over the system and then the application fonts of config;
 * a null config means the current one, brought up to date first.  Null
 * when there is no configuration or memory runs out. */
ZT_API ZtFontSet* ZtFontList(ZtConfig* config, const ZtPattern* pattern, const ZtObjectSet* os);

/* ---- Memory accounting and debug switches ---------------------------- */

/* Debug bits of ZT_DEBUG. */
#define ZT_DBG_MATCH     1
#define ZT_DBG_MATCHV    2
#define ZT_DBG_EDIT      4
#define ZT_DBG_FONTSET   8
#define ZT_DBG_CACHE     16
#define ZT_DBG_CACHEV    32
#define ZT_DBG_SCAN      128
#define ZT_DBG_MEMORY    512

/* Accounting categories, the rows of the memory report. */
#define ZT_MEM_CHARSET   0
#define ZT_MEM_CHARNODE  1
#define ZT_MEM_FONTSET   2
#define ZT_MEM_FONTPTR   3
#define ZT_MEM_OBJECTSET 4
#define ZT_MEM_OBJECTPTR 5
#define ZT_MEM_MATRIX    6
#define ZT_MEM_PATTERN   7
#define ZT_MEM_PATELT    8
#define ZT_MEM_VALLIST   9
#define ZT_MEM_SUBSTATE  10
#define ZT_MEM_STRING    11
#define ZT_MEM_LISTBUCK  12
#define ZT_MEM_NUM       13

/* The debug bit mask, read once from ZT_DEBUG (0 when unset). */
ZT_API int ZtDebug(void);
/* Charges (releases) size bytes to an accounting category; counted only
 * under debug bit 512. */
ZT_API void ZtMemAlloc(int kind, int size);
ZT_API void ZtMemFree(int kind, int size);
/* Prints the memory accounting table on standard output. */
ZT_API void ZtMemReport(void);

#ifdef __cplusplus
}
#endif

#endif /* ZENOLIB_ZENOLIB_H */
