// Internal value and pattern functions: equality and hashing, shared with
// matching, font sets, rule evaluation and listing.  Not exported: hidden
// in the shared object.
#ifndef ZENOLIB_ZTPAT_HH
#define ZENOLIB_ZTPAT_HH

#include <zenolib/zenolib.h>

extern "C" {

// Integers compare as doubles against doubles; strings ignore ASCII case;
// matrices and charsets compare by contents, faces by handle.
ZtBool ZtValueEqual(ZtValue a, ZtValue b);
// Equal values position by position, and the same length.
ZtBool ZtValueListEqual(const ZtValueList* la, const ZtValueList* lb);

// 32-bit hashes, combined with a rotation left by one bit.
uint32_t ZtStringHash(const char* s);
uint32_t ZtDoubleHash(double d);
uint32_t ZtValueHash(ZtValue v);
uint32_t ZtValueListHash(const ZtValueList* list);
uint32_t ZtPatternHash(const ZtPattern* p);

// The same elements (names byte for byte) with equal value lists.
ZtBool ZtPatternEqual(const ZtPattern* pa, const ZtPattern* pb);
// For every name of os: absent from both patterns, or present in both with
// equal value lists.
ZtBool ZtPatternEqualSubset(const ZtPattern* pa, const ZtPattern* pb, const ZtObjectSet* os);

}  // extern "C"

#endif  // ZENOLIB_ZTPAT_HH
