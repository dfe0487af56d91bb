// Internal string functions, shared by the configuration, cache and matching
// modules.  Not exported: hidden in the shared object.
#ifndef ZENOLIB_ZTSTR_HH
#define ZENOLIB_ZTSTR_HH

#include <zenolib/zenolib.h>

extern "C" {

// Exact byte order (0 when equal); the same pointer is equal unread.
int ZtStrCmp(const char* s1, const char* s2);
// Caller owns the result (ZtStrFree): s with a leading "~" replaced by
// $HOME; null when HOME is unset or memory runs out.
char* ZtStrCopyFilename(const char* s);
// Caller owns the result (ZtStrFree): the bytes before the last "/" ("/"
// for a name in the root, "." when there is no "/").
char* ZtStrDirname(const char* path);
// Caller owns the result (ZtStrFree): the bytes after the last "/".
char* ZtStrBasename(const char* path);
// Whether a string equal to s (ZtStrCmp) is a member.
ZtBool ZtStrSetMember(const ZtStrSet* set, const char* s);
// Adds ZtStrCopyFilename(s) as ZtStrSetAdd adds a copy.
ZtBool ZtStrSetAddFilename(ZtStrSet* set, const char* s);
// Removes and frees the member equal to s; false when there is none.
ZtBool ZtStrSetDel(ZtStrSet* set, const char* s);

}  // extern "C"

#endif  // ZENOLIB_ZTSTR_HH
