// Internal side of the substitution rules: value promotion, the expression
// evaluator, matching a test against an element's values, building an
// edit's values and splicing them into a pattern.  ZtConfigSubstitute,
// ZtConfigAddEdit and ZtConfigCompareValue are the public face; these are
// the steps under them, visible to the tests.  Not exported: hidden in the
// shared object.
#ifndef ZENOLIB_ZTSUBST_HH
#define ZENOLIB_ZTSUBST_HH

#include <zenolib/zenolib.h>

extern "C" {

// v adjusted for comparison with u: an integer becomes a double, a void v
// against a matrix u becomes a copy of the identity matrix (caller owns it,
// ZtValueDestroy; v stays void when the copy cannot be made); anything else
// is returned as it is.
ZtValue ZtConfigPromote(ZtValue v, ZtValue u);

// Caller owns the result (ZtValueDestroy): the value of e against pattern,
// void for a null expression and for every impossible or failed operation.
ZtValue ZtConfigEvaluate(const ZtPattern* pattern, const ZtExpr* e);

// The node of values that test t matches (values owns it), or null: each
// alternative of t's comma chain in turn against every value, under t's
// operator and qualifier.
ZtValueList* ZtConfigMatchValueList(const ZtPattern* pattern, const ZtTest* t, ZtValueList* values);

// Caller owns the result (ZtValueListDestroy): the values of e's comma
// chain in order, void ones left out; null for a null expression or when
// every value is void.
ZtValueList* ZtConfigValues(const ZtPattern* pattern, const ZtExpr* e);

// Splices the whole of newValues (taken over; may be null) into the list at
// *head: after position or at the end with append, before position or at
// the front without.  A position not on the list puts a prepend at the end.
// Prints the list before and after under debug bit 4.  Always true.
ZtBool ZtConfigAdd(ZtValueList** head, ZtValueList* position, ZtBool append, ZtValueList* newValues);
// Unlinks position from the list at *head, if it is there, and destroys
// that one node with its value.
void ZtConfigDel(ZtValueList** head, ZtValueList* position);

// Takes over values (may be null) and adds them at the front or the end of
// the element named object, made if missing; the values are released when
// the element cannot be made.
void ZtConfigPatternAdd(ZtPattern* pattern, const char* object, ZtValueList* values, ZtBool append);
// Deletes every value of the element but keeps the element, now empty.
void ZtConfigPatternDel(ZtPattern* pattern, const char* object);
// Removes the element if it holds no value.
void ZtConfigPatternCanon(ZtPattern* pattern, const char* object);

}  // extern "C"

#endif  // ZENOLIB_ZTSUBST_HH
