// Internal matching functions: the score of one font and one element, the
// five comparisons of the matcher table, and sorting with its nodes.  Not
// exported: hidden in the shared object.  The rendering library reaches
// matching only through ZtFontMatch and ZtFontRenderPrepare.
#ifndef ZENOLIB_ZTMATCH_HH
#define ZENOLIB_ZTMATCH_HH

#include <zenolib/zenolib.h>

namespace zt {

// Entries of a score vector, one per matcher; entry 0 is the most
// significant.
inline constexpr int kMatcherCount = 12;

}  // namespace zt

// One font being sorted: the font (owned by its set) and its score.
struct ZtSortNode {
  ZtPattern* pattern;
  double score[zt::kMatcherCount];
};

extern "C" {

// The comparisons of the matcher table: the distance between a request
// value and a font value (0 is a perfect fit), or -1 when either value is
// not of a type the comparison accepts.
double ZtCompareInteger(const char* object, ZtValue request, ZtValue font);
double ZtCompareString(const char* object, ZtValue request, ZtValue font);
double ZtCompareBool(const char* object, ZtValue request, ZtValue font);
double ZtCompareCharSet(const char* object, ZtValue request, ZtValue font);
double ZtCompareSize(const char* object, ZtValue request, ZtValue font);

// Scores one element: adds to score[matcher position] (score may be null)
// the best distance x 100 plus the position of the request value that
// achieved it, and stores the font value that achieved it in *bestValue
// (may be null; the font list owns the payload).  An object without a
// matcher adds nothing and gives the first font value.  False, with
// ZtResultTypeMismatch in *result, when a pair of values does not compare.
ZtBool ZtCompareValueList(const char* object, const ZtValueList* request, const ZtValueList* font,
                          ZtValue* bestValue, double* score, ZtResult* result);

// Scores font against pattern into score[kMatcherCount], over the elements
// both hold; false (*result ZtResultTypeMismatch) as ZtCompareValueList.
ZtBool ZtCompare(const ZtPattern* pattern, const ZtPattern* font, double* score, ZtResult* result);

// Orders two sort nodes by score, entry 0 first: -1, 0 or 1.
int ZtSortCompare(const ZtSortNode* a, const ZtSortNode* b);

// Appends the fonts of the n sorted nodes that have a charset to fs, each
// with a reference of its own that destroying fs drops, skipping with trim those that add no code point to the union
// of the ones before, and keeps that union in *coverage (caller owns it;
// start it null).  False when memory runs out: *coverage is then released
// and null, and fs holds what was appended so far.
ZtBool ZtSortWalk(ZtSortNode* const* nodes, int n, ZtFontSet* fs, ZtCharSet** coverage, ZtBool trim);

}  // extern "C"

#endif  // ZENOLIB_ZTMATCH_HH
