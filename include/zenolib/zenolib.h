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

#if defined(__GNUC__)
#define ZT_API __attribute__((visibility("default")))
#else
#define ZT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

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
