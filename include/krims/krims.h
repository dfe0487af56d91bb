/*
 * krims: the PostScript resource locator.
 *
 * Finds PostScript resources (font outlines, metrics, encodings, procedure
 * sets and any other type) through resource database files ("Krims.upr" and
 * other ".upr" files) that lie in the directories of a search path.  The
 * search path is the caller's override, else the environment variable
 * KRIMSOURCEPATH, else "::"; "::" inside a path stands for the caller's
 * default path.  What was read is kept between calls according to a policy;
 * strings handed out stay valid until FreeKrimsourceStorage.
 *
 * All state is process-wide and unlocked: use the locator from one thread.
 */
#ifndef KRIMS_KRIMS_H
#define KRIMS_KRIMS_H

#if defined(__GNUC__)
#define KRIMS_API __attribute__((visibility("default")))
#else
#define KRIMS_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Allocation and warning hooks ------------------------------------- */

/* Every allocation of the library goes through these; replace them before
 * the first call.  The defaults allocate with the C runtime (sizes of 0 or
 * less count as 1); when memory runs out they write "malloc failed" or
 * "realloc failed" on standard error and return null (realloc leaving the
 * block as it was).  Replacements may return null the same way.  A call
 * that gets null fails as a whole: it reports "Out of memory" once through
 * KrimsFileWarningHandler (naming the database file being read, or "" when
 * none was), gives the result of finding nothing, keeps no part of what it
 * had begun to read, and leaves everything handed out earlier valid. */
KRIMS_API extern char *(*KrimsMalloc)(int size);
KRIMS_API extern char *(*KrimsRealloc)(char *ptr, int size);
KRIMS_API extern void (*KrimsFree)(char *ptr);

/* Called for every syntax problem in a resource database file, with the
 * file's path and the message, and for a call that ran out of memory (see
 * above); the default writes
 * "Syntax error found in PostScript resource file <path>:\n  <message>\n"
 * on standard error.  The strings are valid only during the call. */
KRIMS_API extern void (*KrimsFileWarningHandler)(const char *fileName, const char *extraInfo);

/* ---- Resource type names ---------------------------------------------- */

/* Conveniences for the common types; any other type name works the same. */
KRIMS_API extern const char *KrimsFontOutline;   /* "FontOutline" */
KRIMS_API extern const char *KrimsFontPrebuilt;  /* "FontPrebuilt" */
KRIMS_API extern const char *KrimsFontAFM;       /* "FontAFM" */
KRIMS_API extern const char *KrimsFontBDF;       /* "FontBDF" */
KRIMS_API extern const char *KrimsFontFamily;    /* "FontFamily" */
KRIMS_API extern const char *KrimsFontBDFSizes;  /* "FontBDFSizes" */
KRIMS_API extern const char *KrimsForm;          /* "Form" */
KRIMS_API extern const char *KrimsPattern;       /* "Pattern" */
KRIMS_API extern const char *KrimsEncoding;      /* "Encoding" */
KRIMS_API extern const char *KrimsProcSet;       /* "ProcSet" */

/* ---- Keeping policy ----------------------------------------------------- */

/* What a list call keeps in memory (SetKrimsourcePolicy). */
enum {
  KrimsKeepRequested = 0,  /* only the requested type and name */
  KrimsKeepByType = 1,     /* whole sections of the requested and saved types (initial) */
  KrimsKeepEverything = 2  /* every section of every file */
};

/* Callback of EnumerateKrimsourceFiles; return non-zero to stop.  The
 * strings are valid only during the call. */
typedef int (*KrimsEnumerateFunc)(const char *resourceType, const char *resourceName,
                                  const char *resourceFile, char *privateData);

/* ---- Lookup ----------------------------------------------------------- */

/* In every call pathOverride and defaultPath may be null (the empty string);
 * resourceType must not be null; resourceName null means every name. */

/* Counts the entries of resourceType (named resourceName) in every database
 * file on the path and, when the count is not 0, stores two parallel arrays
 * of entry names and file names.  The caller owns the two arrays (release
 * them with KrimsFree); the library owns the strings, valid until
 * FreeKrimsourceStorage.  Nothing is stored when the count is 0, which is
 * also the result when memory runs out. */
KRIMS_API int ListKrimsourceFiles(const char *pathOverride, const char *defaultPath,
                                  const char *resourceType, const char *resourceName,
                                  char ***resourceNamesReturn, char ***resourceFilesReturn);

/* Stores the distinct type names declared by the files on the path, in
 * order of first appearance (null when there are none, or memory runs out),
 * and returns their number.  The caller owns the array, the library the
 * strings. */
KRIMS_API int ListKrimsourceTypes(const char *pathOverride, const char *defaultPath,
                                  char ***resourceTypesReturn);

/* Calls func for each matching entry until it returns non-zero; privateData
 * is handed back unchanged.  func must not call the locator.  When memory
 * runs out the calls stop early, after the warning. */
KRIMS_API void EnumerateKrimsourceFiles(const char *pathOverride, const char *defaultPath,
                                        const char *resourceType, const char *resourceName,
                                        KrimsEnumerateFunc func, char *privateData);

/* Sets the keeping policy for later reads and the saved-type list (a
 * null-terminated array, copied; null for none).  willList is recorded.
 * When the copy runs out of memory, policy and list stay as they were. */
KRIMS_API void SetKrimsourcePolicy(int policy, int willList, const char **resourceTypes);

/* 1 when the saved-type list holds exactly resourceType, else 0. */
KRIMS_API int InSavedList(const char *resourceType);

/* Releases every entry in memory (invalidating the strings handed out);
 * with a non-zero argument also the files read and the saved paths, so
 * that the next call reads the path again. */
KRIMS_API void FreeKrimsourceStorage(int everything);

/* 1 when the data in memory may be out of date: the paths differ from the
 * saved ones, or a directory on the path changed since it was read; also
 * 1 when memory runs out. */
KRIMS_API int CheckKrimsourceTime(const char *pathOverride, const char *defaultPath);

#ifdef __cplusplus
}
#endif

#endif /* KRIMS_KRIMS_H */
